"""Géométrie de la carte du pays : projection, simplification topologique et tracés SVG.

Tout part des mêmes polygones de sous-préfectures : les limites de préfecture et le contour du
pays sont les arcs de ces polygones qui séparent deux préfectures ou qui bordent le pays, si bien
que les trois couches se superposent exactement à l'écran.
"""

import heapq
import json
import os
from decimal import ROUND_HALF_UP, Decimal

from geographie import aire_signee

# Cadre de projection de la carte (équirectangulaire à la latitude moyenne du pays).
CADRE = {
    "lonMin": -15.08626,
    "latMax": 12.67621,
    "cosLat": 0.985004,
    "echelle": 81.8159,
    "largeur": 600,
    "hauteur": 448.6,
}

# Cadre du schéma du domaine de calage (degrés simples, 40 unités par degré).
LON_MIN_DOMAINE, LAT_MAX_DOMAINE, ECHELLE_DOMAINE = -15.5, 13.0, 40.0

# Îlots gardés : on garde les plus grands anneaux ; les îlots de moins de quelques hectares
# disparaîtraient de toute façon à l'échelle de la carte. Toutes les autres unités gardent leur
# seul anneau principal.
ANNEAUX_GARDES = {
    "GN00100107": 2,  # Tamita
    "GN00500204": 2,  # Khorira
    "GN00500305": 2,  # Kaback
    "GN00500307": 2,  # Kaliah
    "GN00200102": 4,  # Kaloum (presqu'île et îles de Loos)
    "GN00100205": 8,  # Kanfarande
}

# Nombre total de points visé pour les contours de sous-préfectures : assez pour reconnaître
# chaque unité sans alourdir la vue.
POINTS_VISES = 7655


def une_decimale(v):
    """Texte à une décimale, arrondi du demi vers le haut sur la valeur binaire exacte (comme
    toFixed en JavaScript pour un nombre positif), sans signe pour zéro."""
    d = Decimal(v).quantize(Decimal("0.1"), rounding=ROUND_HALF_UP)
    if d == 0:
        d = Decimal("0.0")
    return format(d, "f")


def projeter(lat, lon):
    c = CADRE
    return ((lon - c["lonMin"]) * c["cosLat"] * c["echelle"], (c["latMax"] - lat) * c["echelle"])


def _aire_triangle(a, b, c):
    return abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0


def importances_visvalingam(pts, proteges):
    """Aire effective de chaque point d'un arc (Visvalingam-Whyatt) ; extrémités et points
    protégés reçoivent l'infini pour être toujours gardés."""
    n = len(pts)
    imp = [float("inf")] * n
    if n <= 2:
        return imp
    prec = list(range(-1, n - 1))
    suiv = list(range(1, n + 1))
    tas = []
    for i in range(1, n - 1):
        if i in proteges:
            continue
        heapq.heappush(tas, (_aire_triangle(pts[i - 1], pts[i], pts[i + 1]), i))
    actuel = {}
    for a, i in tas:
        actuel[i] = a
    retire = [False] * n
    maximum = 0.0
    while tas:
        a, i = heapq.heappop(tas)
        if retire[i] or actuel.get(i) != a:
            continue
        # Une aire ne peut pas redescendre sous celle d'un point déjà retiré : l'ordre de
        # retrait reste ainsi monotone, ce qui rend le seuil global cohérent.
        maximum = max(maximum, a)
        imp[i] = maximum
        retire[i] = True
        p, s = prec[i], suiv[i]
        suiv[p] = s
        prec[s] = p
        for j in (p, s):
            if 0 < j < n - 1 and not retire[j] and j not in proteges:
                na = _aire_triangle(pts[prec[j]], pts[j], pts[suiv[j]])
                actuel[j] = na
                heapq.heappush(tas, (na, j))
    return imp


class Carte:
    def __init__(self, topo, unites):
        self.topo = topo
        self.unites = unites
        # Arcs projetés en unités de carte.
        self.arcs = [[projeter(lat, lon) for lon, lat in arc] for arc in topo.arcs]
        # Anneaux gardés de chaque unité : listes d'indices d'arcs.
        self.anneaux = {}
        for u in unites:
            anneaux = [p[0] for p in u["polygones"]]
            aires = []
            for k, idx in enumerate(anneaux):
                aires.append((-abs(aire_signee(topo.anneau(idx))), k))
            aires.sort()
            n = ANNEAUX_GARDES.get(u["pcode"], 1)
            gardes = sorted(k for _, k in aires[:n])
            self.anneaux[u["pcode"]] = [anneaux[k] for k in gardes]
        utilises = set()
        for rs in self.anneaux.values():
            for r in rs:
                for i in r:
                    utilises.add(i if i >= 0 else ~i)
        # Points extrêmes du pays protégés pour que le tracé touche les quatre bords du cadre.
        extremes = set()
        for f in (lambda p: p[0], lambda p: -p[0], lambda p: p[1], lambda p: -p[1]):
            meilleur = None
            for i in sorted(utilises):
                for k, p in enumerate(self.arcs[i]):
                    if meilleur is None or f(p) < meilleur[0]:
                        meilleur = (f(p), i, k)
            extremes.add((meilleur[1], meilleur[2]))
        # Un anneau fait d'un ou deux arcs pourrait se réduire à un segment : ses arcs gardent
        # chacun au moins leur point le plus saillant.
        arcs_fragiles = set()
        for rs in self.anneaux.values():
            for r in rs:
                if len(r) <= 2:
                    arcs_fragiles.update(i if i >= 0 else ~i for i in r)
        self.importances = {}
        for i in sorted(utilises):
            pts = self.arcs[i]
            proteges = {k for (a, k) in extremes if a == i}
            if i in arcs_fragiles and len(pts) >= 3 and pts[0] != pts[-1]:
                imp0 = importances_visvalingam(pts, set())
                proteges.add(max(range(1, len(pts) - 1), key=lambda k: (imp0[k], -k)))
            if len(pts) >= 3 and pts[0] == pts[-1]:
                # Arc fermé (îlot) : on garde aussi le point le plus éloigné du départ et le plus
                # éloigné de cette corde, pour qu'il reste au moins un triangle.
                loin = max(range(len(pts)), key=lambda k: (pts[k][0] - pts[0][0]) ** 2 + (pts[k][1] - pts[0][1]) ** 2)
                troisieme = max(range(len(pts)), key=lambda k: _aire_triangle(pts[0], pts[loin], pts[k]))
                proteges |= {loin, troisieme}
            self.importances[i] = importances_visvalingam(pts, proteges)

    # -- assemblage ------------------------------------------------------------------------

    def _arc_simplifie(self, i, seuil):
        pts = self.arcs[i]
        imp = self.importances[i]
        return [p for p, a in zip(pts, imp) if a >= seuil]

    def _anneau_simplifie(self, indices, seuil):
        pts = []
        for i in indices:
            p = self._arc_simplifie(i if i >= 0 else ~i, seuil)
            if i < 0:
                p = p[::-1]
            pts.extend(p if not pts else p[1:])
        return pts

    @staticmethod
    def _texte_anneau(pts):
        """Arrondit, retire les doublons consécutifs et le point de fermeture ; None si l'anneau
        dégénère (moins de trois points distincts)."""
        c = CADRE
        sortie = []
        for x, y in pts:
            x = min(max(x, 0.0), c["largeur"])
            y = min(max(y, 0.0), c["hauteur"])
            t = (une_decimale(x), une_decimale(y))
            if not sortie or sortie[-1] != t:
                sortie.append(t)
        while len(sortie) > 1 and sortie[0] == sortie[-1]:
            sortie.pop()
        if len(sortie) < 3:
            return None
        return sortie

    @staticmethod
    def _chemin(anneaux_textes):
        morceaux = []
        for r in anneaux_textes:
            morceaux.append("M" + " ".join(x + " " + y for x, y in r) + "Z")
        return "".join(morceaux)

    def _contours_fusionnes(self, groupes_anneaux):
        """Contours d'une réunion d'anneaux : les arcs parcourus dans les deux sens sont
        intérieurs et s'annulent ; les autres se rechaînent en anneaux fermés."""
        orientes = []
        for r in groupes_anneaux:
            orientes.extend(r)
        presents = set(orientes)
        restants = [i for i in orientes if ~i not in presents]
        depart = {}
        for i in restants:
            pts = self.topo.arcs_quantifies[i] if i >= 0 else self.topo.arcs_quantifies[~i][::-1]
            depart.setdefault(pts[0], []).append(i)
        utilises = set()
        anneaux = []
        for i in restants:
            if i in utilises:
                continue
            anneau = [i]
            utilises.add(i)
            debut = self._noeud(i, 0)
            fin = self._noeud(i, -1)
            while fin != debut:
                suivant = next(j for j in depart[fin] if j not in utilises)
                anneau.append(suivant)
                utilises.add(suivant)
                fin = self._noeud(suivant, -1)
            anneaux.append(anneau)
        return anneaux

    def _noeud(self, i, k):
        pts = self.topo.arcs_quantifies[i] if i >= 0 else self.topo.arcs_quantifies[~i][::-1]
        return pts[k]

    def construire(self, seuil):
        sous_prefectures = {}
        total = 0
        for u in self.unites:
            textes = []
            for r in self.anneaux[u["pcode"]]:
                t = self._texte_anneau(self._anneau_simplifie(r, seuil))
                if t is None:
                    raise RuntimeError("anneau dégénéré pour %s" % u["pcode"])
                textes.append(t)
                total += len(t)
            sous_prefectures[u["pcode"]] = textes
        par_prefecture = {}
        for u in self.unites:
            par_prefecture.setdefault(u["pcode"][:8], []).extend(self.anneaux[u["pcode"]])
        prefectures = []
        for code in sorted(par_prefecture):
            for r in self._contours_fusionnes(par_prefecture[code]):
                t = self._texte_anneau(self._anneau_simplifie(r, seuil))
                if t is not None:
                    prefectures.append(t)
        pays = []
        tous = [r for rs in self.anneaux.values() for r in rs]
        for r in self._contours_fusionnes(tous):
            t = self._texte_anneau(self._anneau_simplifie(r, seuil))
            if t is not None:
                pays.append(t)
        # Le continent d'abord, commencé à son point le plus au nord, puis les îles.
        pays.sort(key=lambda r: -len(r))
        nord = min(range(len(pays[0])), key=lambda k: (float(pays[0][k][1]), float(pays[0][k][0])))
        pays[0] = pays[0][nord:] + pays[0][:nord]
        return total, sous_prefectures, prefectures, pays

    def geometrie(self):
        # Seuil cherché par dichotomie (déterministe) pour approcher le nombre de points visé.
        bas, haut = 0.0, 50.0
        for _ in range(40):
            milieu = (bas + haut) / 2.0
            total = self.construire(milieu)[0]
            if total > POINTS_VISES:
                bas = milieu
            else:
                haut = milieu
        total, sps, prefs, pays = self.construire(haut)
        self.seuil = haut
        self.comptes = {
            "sousPrefectures": (sum(len(v) for v in sps.values()), total),
            "prefectures": (len(prefs), sum(len(r) for r in prefs)),
            "pays": (len(pays), sum(len(r) for r in pays)),
        }
        return {
            "cadre": dict(CADRE),
            "pays": self._chemin(pays),
            "prefectures": self._chemin(prefs),
            "sousPrefectures": {k: self._chemin(v) for k, v in sps.items()},
        }


def contour_domaine(dossier_sources):
    """Contour grossier du pays pour le schéma du domaine : l'anneau Natural Earth au 1:110 m
    (70 points, le dernier répète le premier), en degrés simples à 40 unités par degré."""
    with open(os.path.join(dossier_sources, "natural-earth-guinea", "guinea-ne-110m.geojson"), encoding="utf-8") as f:
        brut = json.load(f)
    anneau = brut["features"][0]["geometry"]["coordinates"][0]
    morceaux = []
    for k, (lon, lat) in enumerate(anneau):
        x = (lon - LON_MIN_DOMAINE) * ECHELLE_DOMAINE
        y = (LAT_MAX_DOMAINE - lat) * ECHELLE_DOMAINE
        morceaux.append(("M" if k == 0 else "L") + une_decimale(x) + "," + une_decimale(y))
    return " ".join(morceaux) + " Z"
