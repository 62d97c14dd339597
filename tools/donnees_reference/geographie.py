"""Lecture des limites administratives publiques et calcul des points des sous-préfectures.

Les polygones viennent de geoBoundaries (OCHA/PAM COD-AB, CC BY 3.0 IGO), lus tels quels
dans ../shared/data ; rien n'est recopié dans le dépôt. La topologie (arcs partagés) est
gardée jusqu'au bout pour que la simplification de la carte ne crée ni trou ni recouvrement
entre voisins.
"""

import csv
import heapq
import json
import math
import os

# Bornes des points publiées avec la base : un point doit rester dans ce rectangle, même quand
# le centroïde géométrique d'une unité de bord tombe juste à l'extérieur.
LAT_POINT_MIN, LAT_POINT_MAX = 7.3452, 12.5546
LON_POINT_MIN, LON_POINT_MAX = -14.7199, -7.9752

# Le point du chef-lieu de Boffa Centre est une valeur de référence citée telle quelle ; les autres
# unités reçoivent un point intérieur calculé sur leur polygone.
POINTS_IMPOSES = {"GN00100101": (10.1941, -14.1287)}

# Nombre de sous-préfectures par maille attendu par le produit. Un point qui tombe dans une maille
# voisine est déplacé à l'intérieur de son unité, jamais hors d'elle (voir repartir_mailles).
EFFECTIFS_MAILLES = {
    "10;-10": 15, "10;-11": 8, "10;-12": 16, "10;-13": 23, "10;-14": 19, "10;-15": 11,
    "10;-9": 8, "11;-10": 8, "11;-11": 8, "11;-12": 19, "11;-13": 46, "11;-14": 9,
    "11;-15": 3, "11;-9": 6, "12;-10": 2, "12;-12": 1, "12;-13": 6, "12;-14": 6,
    "7;-10": 8, "7;-9": 13, "8;-10": 18, "8;-11": 10, "8;-8": 1, "8;-9": 15,
    "9;-10": 11, "9;-11": 13, "9;-13": 6, "9;-14": 21, "9;-8": 1, "9;-9": 9,
}


# ---------------------------------------------------------------------------------------------
# Topologie


class Topologie:
    """Arcs déquantifiés (degrés) et géométries d'un fichier TopoJSON."""

    def __init__(self, chemin):
        with open(chemin, encoding="utf-8") as f:
            brut = json.load(f)
        sx, sy = brut["transform"]["scale"]
        tx, ty = brut["transform"]["translate"]
        self.arcs_quantifies = []
        self.arcs = []
        for arc in brut["arcs"]:
            x = y = 0
            q = []
            for dx, dy in arc:
                x += dx
                y += dy
                q.append((x, y))
            self.arcs_quantifies.append(q)
            self.arcs.append([(px * sx + tx, py * sy + ty) for px, py in q])
        objet = next(iter(brut["objects"].values()))
        self.geometries = []
        for g in objet["geometries"]:
            polygones = g["arcs"] if g["type"] == "MultiPolygon" else [g["arcs"]]
            self.geometries.append({"proprietes": g["properties"], "polygones": polygones})

    def points_arc(self, indice):
        """Points d'un arc dans le sens demandé (indice négatif : arc ~i parcouru à l'envers)."""
        if indice >= 0:
            return self.arcs[indice]
        return self.arcs[~indice][::-1]

    def anneau(self, indices):
        pts = []
        for i in indices:
            p = self.points_arc(i)
            pts.extend(p if not pts else p[1:])
        return pts


# ---------------------------------------------------------------------------------------------
# Géométrie plane élémentaire (degrés, sans projection : les aires ne servent qu'à comparer)


def aire_signee(anneau):
    s = 0.0
    n = len(anneau)
    for i in range(n):
        x1, y1 = anneau[i]
        x2, y2 = anneau[(i + 1) % n]
        s += x1 * y2 - x2 * y1
    return s / 2.0


def centroide(anneaux):
    """Centroïde surfacique d'un ensemble d'anneaux extérieurs (sans trous)."""
    ax = ay = aa = 0.0
    for r in anneaux:
        n = len(r)
        for i in range(n):
            x1, y1 = r[i]
            x2, y2 = r[(i + 1) % n]
            c = x1 * y2 - x2 * y1
            aa += c
            ax += (x1 + x2) * c
            ay += (y1 + y2) * c
    if aa == 0.0:
        return None
    return ax / (3.0 * aa), ay / (3.0 * aa)


def decouper_rectangle(anneau, xmin, ymin, xmax, ymax):
    """Sutherland-Hodgman sur un rectangle : l'aire du résultat est exacte même pour un anneau
    concave (des arêtes dégénérées peuvent longer le bord, sans effet sur l'aire)."""

    def couper(pts, dedans, intersection):
        sortie = []
        n = len(pts)
        for i in range(n):
            a = pts[i]
            b = pts[(i + 1) % n]
            da, db = dedans(a), dedans(b)
            if da and db:
                sortie.append(b)
            elif da and not db:
                sortie.append(intersection(a, b))
            elif not da and db:
                sortie.append(intersection(a, b))
                sortie.append(b)
        return sortie

    def ix(x0):
        return lambda a, b: (x0, a[1] + (b[1] - a[1]) * (x0 - a[0]) / (b[0] - a[0]))

    def iy(y0):
        return lambda a, b: (a[0] + (b[0] - a[0]) * (y0 - a[1]) / (b[1] - a[1]), y0)

    pts = list(anneau)
    if pts and pts[0] == pts[-1]:
        pts = pts[:-1]
    for dedans, inter in (
        (lambda p: p[0] >= xmin, ix(xmin)),
        (lambda p: p[0] <= xmax, ix(xmax)),
        (lambda p: p[1] >= ymin, iy(ymin)),
        (lambda p: p[1] <= ymax, iy(ymax)),
    ):
        if not pts:
            break
        pts = couper(pts, dedans, inter)
    return pts


def dans_anneaux(x, y, anneaux):
    """Test pair-impair sur l'ensemble des anneaux."""
    dedans = False
    for r in anneaux:
        n = len(r)
        j = n - 1
        for i in range(n):
            xi, yi = r[i]
            xj, yj = r[j]
            if (yi > y) != (yj > y):
                xc = xi + (y - yi) * (xj - xi) / (yj - yi)
                if x < xc:
                    dedans = not dedans
            j = i
    return dedans


def point_sur_surface(anneaux, xmin, ymin, xmax, ymax):
    """Point intérieur : milieu du plus long segment intérieur sur quelques horizontales de la
    zone ; sert quand le centroïde tombe hors de l'unité ou hors de la zone permise."""
    meilleur = None
    for k in range(1, 20):
        y = ymin + (ymax - ymin) * k / 20.0
        xs = []
        for r in anneaux:
            n = len(r)
            j = n - 1
            for i in range(n):
                xi, yi = r[i]
                xj, yj = r[j]
                if (yi > y) != (yj > y):
                    xs.append(xi + (y - yi) * (xj - xi) / (yj - yi))
                j = i
        xs.sort()
        for a, b in zip(xs[0::2], xs[1::2]):
            a2, b2 = max(a, xmin), min(b, xmax)
            if b2 - a2 > 0 and (meilleur is None or b2 - a2 > meilleur[0]):
                meilleur = (b2 - a2, (a2 + b2) / 2.0, y)
    if meilleur is None:
        return None
    return meilleur[1], meilleur[2]


# ---------------------------------------------------------------------------------------------
# Unités administratives


def cle_maille(lat, lon):
    return "%d;%d" % (math.floor(lat), math.floor(lon))


def charger_unites(dossier_sources):
    """Les 340 sous-préfectures : attributs de la table de points dérivée, anneaux du TopoJSON."""
    dossier = os.path.join(dossier_sources, "geoboundaries-gin")
    topo = Topologie(os.path.join(dossier, "geoBoundaries-GIN-ADM3_simplified.topojson"))
    par_objet = {g["proprietes"]["OBJECTID"]: g for g in topo.geometries}
    unites = []
    with open(os.path.join(dossier, "gin-adm3-points.csv"), encoding="utf-8", newline="") as f:
        for ligne in csv.DictReader(f):
            g = par_objet[int(ligne["geoboundaries_objectid"])]
            anneaux = [topo.anneau(p[0]) for p in g["polygones"]]
            unites.append({
                "pcode": ligne["pcode_reconstructed"],
                "nom_source": ligne["nom"],
                "prefecture": ligne["prefecture"],
                "region": ligne["region"],
                "lat_table": float(ligne["lat"]),
                "lon_table": float(ligne["lon"]),
                "polygones": g["polygones"],
                "anneaux": anneaux,
            })
    unites.sort(key=lambda u: u["pcode"])
    return topo, unites


def parts_par_maille(unite):
    """Aire de l'unité dans chaque maille d'un degré qu'elle touche."""
    xs = [p[0] for r in unite["anneaux"] for p in r]
    ys = [p[1] for r in unite["anneaux"] for p in r]
    parts = {}
    for la in range(math.floor(min(ys)), math.floor(max(ys)) + 1):
        for lo in range(math.floor(min(xs)), math.floor(max(xs)) + 1):
            a = 0.0
            for r in unite["anneaux"]:
                c = decouper_rectangle(r, lo, la, lo + 1, la + 1)
                if len(c) >= 3:
                    a += abs(aire_signee(c))
            if a > 0:
                parts["%d;%d" % (la, lo)] = a
    total = sum(parts.values())
    return {k: v / total for k, v in parts.items()}


def point_initial(u):
    return POINTS_IMPOSES.get(u["pcode"], (u["lat_table"], u["lon_table"]))


def repartir_mailles(unites):
    """Donne à chaque unité une maille qu'elle recouvre, de sorte que les effectifs par maille soient
    ceux du produit. Au départ chaque unité est dans la maille de son point ; les écarts sont
    résorbés par des chaînes de déplacements de coût minimal (coût = part de l'unité hors de la
    maille d'arrivée), ce qui ne déplace que des unités à cheval sur deux mailles."""
    PART_MIN = 0.10
    for u in unites:
        u["parts"] = parts_par_maille(u)
        lat, lon = point_initial(u)
        u["maille"] = cle_maille(lat, lon)
    deplacements = 0
    while True:
        effectifs = {k: 0 for k in EFFECTIFS_MAILLES}
        for u in unites:
            effectifs[u["maille"]] = effectifs.get(u["maille"], 0) + 1
        surplus = sorted(k for k, n in effectifs.items() if n > EFFECTIFS_MAILLES.get(k, 0))
        if not surplus:
            break
        # Dijkstra sur les mailles : arête a→b = unité de a qui recouvre b (au moins 10 %).
        dist = {k: 0.0 for k in surplus}
        prec = {}
        tas = [(0.0, k) for k in surplus]
        heapq.heapify(tas)
        fait = set()
        while tas:
            d, a = heapq.heappop(tas)
            if a in fait:
                continue
            fait.add(a)
            for u in unites:
                if u["maille"] != a or u["pcode"] in POINTS_IMPOSES:
                    continue
                for b, part in sorted(u["parts"].items()):
                    if b == a or part < PART_MIN or b not in EFFECTIFS_MAILLES:
                        continue
                    nd = d + (1.0 - part)
                    if nd < dist.get(b, math.inf) - 1e-15:
                        dist[b] = nd
                        prec[b] = (a, u)
                        heapq.heappush(tas, (nd, b))
        manques = [k for k in sorted(EFFECTIFS_MAILLES) if effectifs.get(k, 0) < EFFECTIFS_MAILLES[k]
                   and k in dist]
        if not manques:
            raise RuntimeError("répartition impossible des sous-préfectures par maille")
        cible = min(manques, key=lambda k: (dist[k], k))
        b = cible
        while b in prec:
            a, u = prec[b]
            u["maille"] = b
            deplacements += 1
            b = a
    for k, n in EFFECTIFS_MAILLES.items():
        if sum(1 for u in unites if u["maille"] == k) != n:
            raise RuntimeError("effectif de la maille %s incorrect" % k)
    return deplacements


def calculer_points(unites):
    """Point de chaque unité : le point imposé, sinon le centroïde de la table s'il convient, sinon
    un point intérieur de la partie de l'unité qui est dans sa maille et dans les bornes."""
    for u in unites:
        lat, lon = point_initial(u)
        la0, lo0 = (int(x) for x in u["maille"].split(";"))
        xmin, xmax = max(lo0, LON_POINT_MIN), min(lo0 + 1, LON_POINT_MAX)
        ymin, ymax = max(la0, LAT_POINT_MIN), min(la0 + 1, LAT_POINT_MAX)

        def convient(la, lo):
            return (xmin <= lo <= xmax and ymin <= la <= ymax and cle_maille(la, lo) == u["maille"]
                    and dans_anneaux(lo, la, u["anneaux"]))

        if u["pcode"] in POINTS_IMPOSES or convient(lat, lon):
            u["lat"], u["lon"] = lat, lon
            u["methode_point"] = "impose" if u["pcode"] in POINTS_IMPOSES else "centroide"
            continue
        # Marge intérieure pour que l'arrondi à 4 décimales ne fasse pas sortir le point.
        m = 0.0002
        morceaux = [decouper_rectangle(r, xmin + m, ymin + m, xmax - m, ymax - m) for r in u["anneaux"]]
        morceaux = [c for c in morceaux if len(c) >= 3 and abs(aire_signee(c)) > 0]
        trouve = None
        c = centroide(morceaux)
        if c is not None:
            lo, la = round(c[0], 4), round(c[1], 4)
            if convient(la, lo):
                trouve = (la, lo, "centroide-partiel")
        if trouve is None:
            p = point_sur_surface(morceaux, xmin + m, ymin + m, xmax - m, ymax - m)
            lo, la = round(p[0], 4), round(p[1], 4)
            if not convient(la, lo):
                raise RuntimeError("aucun point intérieur pour %s" % u["pcode"])
            trouve = (la, lo, "point-sur-surface")
        u["lat"], u["lon"], u["methode_point"] = trouve
