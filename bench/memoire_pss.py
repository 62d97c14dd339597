#!/usr/bin/env python3
"""PSS du programme : somme de celle du processus donné et de tous ses
descendants (processus web et réseau de WebKit, compilateur de rapports),
lue dans /proc/<pid>/smaps_rollup. La PSS partage chaque page commune entre
les processus qui la tiennent : la somme ne compte pas deux fois les
bibliothèques, contrairement à la RSS.

    python3 bench/memoire_pss.py PID [--repeter SECONDES]
"""
import os
import sys
import time


def parents():
    r = {}
    for nom in os.listdir('/proc'):
        if not nom.isdigit():
            continue
        try:
            with open(f'/proc/{nom}/stat') as f:
                # Le nom du processus, entre parenthèses, peut contenir des blancs.
                reste = f.read().rsplit(')', 1)[1].split()
            r[int(nom)] = int(reste[1])
        except (OSError, IndexError, ValueError):
            pass
    return r


def descendants(racine):
    par = parents()
    vus, a_voir = [], [racine]
    while a_voir:
        p = a_voir.pop()
        vus.append(p)
        a_voir.extend(e for e, pp in par.items() if pp == p)
    return vus


def memoire(pid):
    try:
        with open(f'/proc/{pid}/comm') as f:
            nom = f.read().strip()
        champs = {}
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for ligne in f:
                morceaux = ligne.split()
                if len(morceaux) >= 2 and morceaux[0].endswith(':') and morceaux[1].isdigit():
                    champs[morceaux[0][:-1]] = int(morceaux[1])
        return nom, champs.get('Pss', 0), champs.get('Rss', 0)
    except OSError:
        return None


def releve(racine):
    total = 0
    lignes = []
    for pid in descendants(racine):
        m = memoire(pid)
        if m is None:
            continue
        nom, pss, rss = m
        total += pss
        lignes.append(f'  {pid:>7}  {nom:<24} PSS {pss / 1024:7.1f} Mo  RSS {rss / 1024:7.1f} Mo')
    return total, lignes


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    racine = int(sys.argv[1])
    repeter = float(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == '--repeter' else None
    while True:
        total, lignes = releve(racine)
        print('\n'.join(lignes))
        print(f'  total PSS {total / 1024:.1f} Mo', flush=True)
        if repeter is None:
            return 0
        time.sleep(repeter)


if __name__ == '__main__':
    sys.exit(main())
