#!/usr/bin/env python3
"""Génère les données de référence embarquées : base des sous-préfectures, géométrie de la carte et
séries horaires des 30 mailles.

    python3 tools/donnees_reference/generer.py              écrit data/reference/ et data/horaire/
    python3 tools/donnees_reference/generer.py --verifier   régénère dans un dossier temporaire et
                                                            compare avec les fichiers du dépôt

Entrées publiques lues en place (jamais copiées) : le dossier shared/data voisin du dépôt, ou celui
que donne --sources ou la variable MERIVO_DONNEES_PUBLIQUES. Python 3 et sa bibliothèque standard
seulement ; toutes les graines sont fixes.
"""

import argparse
import gzip
import hashlib
import json
import os
import struct
import sys
import tempfile
import time
import zlib

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)

import base  # noqa: E402
import carte  # noqa: E402
import climat  # noqa: E402
import geographie  # noqa: E402

RACINE = os.path.dirname(os.path.dirname(ICI))
CODE_SAUTE = 77  # compris par CTest comme « test sauté » (entrées publiques absentes)

# En-tête gzip fixe : pas de nom, date nulle, compression maximale (XFL 2), système inconnu (255).
ENTETE_GZIP = bytes([0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF])


def trouver_sources(option):
    candidats = []
    if option:
        candidats.append(option)
    if os.environ.get("MERIVO_DONNEES_PUBLIQUES"):
        candidats.append(os.environ["MERIVO_DONNEES_PUBLIQUES"])
    # Le dépôt est cloné à côté de shared/ ; un arbre de travail secondaire est un cran plus bas.
    candidats += [os.path.join(RACINE, "..", "shared", "data"), os.path.join(RACINE, "..", "..", "shared", "data")]
    for c in candidats:
        if os.path.isfile(os.path.join(c, "geoboundaries-gin", "gin-adm3-points.csv")):
            return os.path.abspath(c)
    return None


# ---------------------------------------------------------------------------------------------
# Écriture


def texte_nombre(v):
    """Écriture la plus courte qui se relit à l'identique, sans « .0 » pour un entier (comme la
    conversion d'un nombre en texte en JavaScript)."""
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if v == int(v) and abs(v) < 1e15:
        return str(int(v))
    return repr(v)


def json_compact(v):
    if v is None:
        return "null"
    if isinstance(v, str):
        return json.dumps(v, ensure_ascii=False)
    if isinstance(v, (bool, int, float)):
        return texte_nombre(v)
    if isinstance(v, list):
        return "[" + ",".join(json_compact(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(json.dumps(k, ensure_ascii=False) + ":" + json_compact(x) for k, x in v.items()) + "}"
    raise TypeError(type(v))


def json_par_lignes(objet):
    """Objet de premier niveau sur plusieurs lignes, un élément de liste ou de table par ligne, pour
    que les différences restent lisibles."""
    lignes = ["{"]
    cles = list(objet)
    for i, k in enumerate(cles):
        v = objet[k]
        fin = "," if i + 1 < len(cles) else ""
        if isinstance(v, list) and v and isinstance(v[0], dict):
            lignes.append("  " + json.dumps(k, ensure_ascii=False) + ": [")
            for j, x in enumerate(v):
                lignes.append("    " + json_compact(x) + ("," if j + 1 < len(v) else ""))
            lignes.append("  ]" + fin)
        elif isinstance(v, dict) and v and all(isinstance(x, (dict, str)) for x in v.values()) and len(v) > 1:
            lignes.append("  " + json.dumps(k, ensure_ascii=False) + ": {")
            sous = list(v)
            for j, kk in enumerate(sous):
                lignes.append("    " + json.dumps(kk, ensure_ascii=False) + ": " + json_compact(v[kk])
                              + ("," if j + 1 < len(sous) else ""))
            lignes.append("  }" + fin)
        else:
            lignes.append("  " + json.dumps(k, ensure_ascii=False) + ": " + json_compact(v) + fin)
    lignes.append("}")
    return "\n".join(lignes) + "\n"


def gzip_fixe(donnees):
    c = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    corps = c.compress(donnees) + c.flush()
    return ENTETE_GZIP + corps + struct.pack("<II", zlib.crc32(donnees) & 0xFFFFFFFF, len(donnees) & 0xFFFFFFFF)


def nom_fichier_horaire(cle):
    la, lo = cle.split(";")
    return "%s_%s.bin" % (la, lo)


# ---------------------------------------------------------------------------------------------
# Génération


def generer(sources, sortie, journal=print):
    t0 = time.time()
    topo, unites = geographie.charger_unites(sources)
    deplaces = geographie.repartir_mailles(unites)
    geographie.calculer_points(unites)
    noms = base.restaurer_noms(unites, sources)
    journal("unités : %d, déplacées de maille : %d, noms accentués : %d" % (len(unites), deplaces, len(noms)))

    cles = sorted(geographie.EFFECTIFS_MAILLES)
    clim = climat.Climatologie(cles)
    jours = climat.jours_periode()
    regional = climat.TiragesRegionaux(len(jours), climat.ANNEE_FIN - climat.ANNEE_DEBUT + 1)
    dossier_horaire = os.path.join(sortie, "horaire")
    os.makedirs(dossier_horaire, exist_ok=True)
    stats = {}
    empreintes = {}
    for cle in cles:
        entiers, mesure = climat.generer_maille(cle, clim, regional, jours)
        brut = struct.pack("<%dI" % len(entiers), *entiers)
        empreintes[cle] = hashlib.sha256(brut).hexdigest()
        stats[cle] = mesure["stats"]
        with open(os.path.join(dossier_horaire, nom_fichier_horaire(cle)), "wb") as f:
            f.write(gzip_fixe(brut))
        if cle == climat.MAILLE_ANCRE:
            journal("maille %s : moyennes %s" % (cle, " ".join("%.4f" % v for v in mesure["mensuelles"])))
    journal("séries horaires : %.1f s" % (time.time() - t0))

    enregistrements = base.construire_enregistrements(unites, clim, stats)
    mailles = {}
    for cle in sorted(cles):
        fournisseur = base.FOURNISSEURS[cle]
        mailles[cle] = {
            "fournisseur": fournisseur,
            "fichier": "horaire/" + nom_fichier_horaire(cle),
            "debut": "2001-01",
            "fin": "2025-12",
            "heures": len(jours) * 24,
            "orlenne": None if fournisseur.startswith("gin_sp_") else base.LIBELLE_ORLENNE,
            "empreinte": empreintes[cle],
        }
    objet = {
        "versionCalage": base.VERSION_CALAGE,
        "dateDonnees": base.DATE_DONNEES,
        "licence": base.LICENCE,
        "limites": base.LIMITES,
        "source": base.SOURCE,
        "sourceHoraire": base.SOURCE_HORAIRE,
        "stations": {i: {"libelle": l, "pays": p} for i, l, p in base.STATIONS},
        "mailles": mailles,
        "sousPrefectures": enregistrements,
    }
    dossier_ref = os.path.join(sortie, "reference")
    os.makedirs(dossier_ref, exist_ok=True)
    with open(os.path.join(dossier_ref, "base-sous-prefectures.json"), "w", encoding="utf-8", newline="\n") as f:
        f.write(json_par_lignes(objet))

    c = carte.Carte(topo, unites)
    geo = c.geometrie()
    geo["contourDomaine"] = carte.contour_domaine(sources)
    with open(os.path.join(dossier_ref, "geometrie-pays.json"), "w", encoding="utf-8", newline="\n") as f:
        f.write(json_par_lignes(geo))
    journal("carte : %s" % c.comptes)
    journal("terminé en %.1f s" % (time.time() - t0))


def verifier(sources, journal=print):
    """Régénère à part et compare : base et géométrie octet pour octet, séries horaires par leur
    contenu décompressé (les octets gzip dépendent de la version de zlib) et leur empreinte."""
    echecs = []
    reussis = 0
    with tempfile.TemporaryDirectory() as tmp:
        generer(sources, tmp, journal=lambda *_: None)
        for nom in ("base-sous-prefectures.json", "geometrie-pays.json"):
            with open(os.path.join(tmp, "reference", nom), "rb") as f:
                neuf = f.read()
            try:
                with open(os.path.join(RACINE, "data", "reference", nom), "rb") as f:
                    depot = f.read()
            except OSError:
                depot = None
            if neuf == depot:
                reussis += 1
            else:
                echecs.append("reference/" + nom + " diffère")
        with open(os.path.join(RACINE, "data", "reference", "base-sous-prefectures.json"), encoding="utf-8") as f:
            attendu = json.load(f)["mailles"]
        for cle, maille in sorted(attendu.items()):
            with open(os.path.join(tmp, maille["fichier"]), "rb") as f:
                neuf = gzip.decompress(f.read())
            try:
                with open(os.path.join(RACINE, "data", maille["fichier"]), "rb") as f:
                    compresse = f.read()
                depot = gzip.decompress(compresse)
            except (OSError, EOFError, zlib.error):
                echecs.append(maille["fichier"] + " illisible")
                continue
            if (compresse[:10] == ENTETE_GZIP and neuf == depot and len(depot) == maille["heures"] * 4
                    and hashlib.sha256(depot).hexdigest() == maille["empreinte"]):
                reussis += 1
            else:
                echecs.append(maille["fichier"] + " diffère")
    for e in echecs:
        journal("ÉCHEC " + e)
    journal("%d passed, %d failed" % (reussis, len(echecs)))
    return not echecs


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sources", help="dossier des données publiques (shared/data)")
    p.add_argument("--sortie", default=os.path.join(RACINE, "data"), help="dossier data/ à écrire")
    p.add_argument("--verifier", action="store_true", help="comparer une régénération avec le dépôt")
    args = p.parse_args()
    sources = trouver_sources(args.sources)
    if sources is None:
        print("données publiques introuvables (shared/data) : rien à générer ni à vérifier")
        return CODE_SAUTE if args.verifier else 1
    if args.verifier:
        return 0 if verifier(sources) else 1
    generer(sources, args.sortie)
    return 0


if __name__ == "__main__":
    sys.exit(main())
