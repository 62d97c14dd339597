"""Enregistrements de la base des sous-préfectures.

Les lieux (noms, codes, préfectures, régions, points, mailles) viennent des limites publiques ;
tout ce qui est ensoleillement, calage, résidus, donneurs et températures est modélisé (voir
climat.py et data/reference/SOURCES.md). L'enregistrement de Boffa Centre est repris tel qu'il est
publié et sert d'ancre aux modèles.
"""

import csv
import math
import os
import unicodedata

import climat

VERSION_CALAGE = "calage-guinee-v3"
DATE_DONNEES = "2026-09-12"
LICENCE = "Sivrane, opéré par Tavik, CC BY 4.0"
LIMITES = ("Limites administratives COD-AB (OCHA ROWCA / PAM) via geoBoundaries, CC BY 3.0 IGO")
SOURCE = ("Valeurs modélisées de substitution (géométrie solaire, ciel clair, nébulosité de mousson), "
          "pas une normale NASA POWER 1991-2020 mesurée")
SOURCE_HORAIRE = ("Séries horaires modélisées de substitution 2001-2025 (UTC), GHI de la maille : "
                  "ciel clair et clarté journalière stochastique, pas des données NASA POWER")
# Aucun DOI réel n'existe pour ces séries : marque volontairement visible.
LIBELLE_ORLENNE = "Orlenne Guinée 2.0.1 (DOI à attribuer)"

STATIONS = [
    ("benin-malanville", "Malanville", "Bénin"),
    ("benin-parakou", "Parakou", "Bénin"),
    ("burkinafaso-dedougou", "Dédougou", "Burkina Faso"),
    ("burkinafaso-koupela", "Koupéla", "Burkina Faso"),
    ("cotedivoire-korhogo", "Korhogo", "Côte d'Ivoire"),
    ("cotedivoire-serebou", "Sérébou", "Côte d'Ivoire"),
    ("ghana-navrongo", "Navrongo", "Ghana"),
    ("ghana-sunyani", "Sunyani", "Ghana"),
    ("guinea-kankan", "Kankan", "Guinée"),
    ("guinea-tarambaly", "Tarambaly", "Guinée"),
    ("guineabissau-bissau", "Bissau", "Guinée-Bissau"),
    ("guineabissau-gabu", "Gabú", "Guinée-Bissau"),
    ("liberia-mountcoffee", "Mount Coffee", "Libéria"),
    ("liberia-yekepa", "Yekepa", "Libéria"),
    ("mali-bougouni", "Bougouni", "Mali"),
    ("mali-manantali", "Manantali", "Mali"),
    ("mali-sanankoroba", "Sanankoroba", "Mali"),
    ("mali-sikasso", "Sikasso", "Mali"),
    ("niger-zabori", "Zabori", "Niger"),
    ("nigeria-bauchi", "Bauchi", "Nigéria"),
    ("nigeria-kano", "Kano", "Nigéria"),
    ("sierraleone-bumbuna", "Bumbuna", "Sierra Leone"),
    ("sierraleone-kenema", "Kenema", "Sierra Leone"),
    ("togo-dapaong", "Dapaong", "Togo"),
    ("togo-davie", "Davié", "Togo"),
]

# Positions approximatives des stations (au dixième de degré, connaissance générale, non publiées
# dans la base) : elles ne servent qu'à ordonner les donneurs et à modéliser les résidus.
POSITIONS_STATIONS = {
    "benin-malanville": (11.9, 3.4), "benin-parakou": (9.3, 2.6), "burkinafaso-dedougou": (12.5, -3.5),
    "burkinafaso-koupela": (12.2, -0.4), "cotedivoire-korhogo": (9.5, -5.6), "cotedivoire-serebou": (8.0, -4.3),
    "ghana-navrongo": (10.9, -1.1), "ghana-sunyani": (7.3, -2.3), "guinea-kankan": (10.4, -9.3),
    "guinea-tarambaly": (11.3, -12.3), "guineabissau-bissau": (11.9, -15.6), "guineabissau-gabu": (12.3, -14.2),
    "liberia-mountcoffee": (6.5, -10.6), "liberia-yekepa": (7.6, -8.5), "mali-bougouni": (11.4, -7.5),
    "mali-manantali": (13.2, -10.4), "mali-sanankoroba": (12.4, -7.9), "mali-sikasso": (11.3, -5.7),
    "niger-zabori": (13.0, 3.0), "nigeria-bauchi": (10.3, 9.8), "nigeria-kano": (12.0, 8.5),
    "sierraleone-bumbuna": (9.0, -11.7), "sierraleone-kenema": (7.9, -11.2), "togo-dapaong": (10.9, 0.2),
    "togo-davie": (6.4, 1.2),
}

FOURNISSEURS = {
    "10;-10": "gin_kankan", "10;-11": "gin_faranah_centre", "10;-12": "gin_dabola", "10;-13": "gin_dalaba",
    "10;-14": "gin_fria", "10;-15": "gin_boffa", "10;-9": "gin_mandiana", "11;-10": "gin_siguiri",
    "11;-11": "gin_dinguiraye", "11;-12": "gin_koubia", "11;-13": "gin_labe", "11;-14": "gin_gaoual",
    "11;-15": "gin_sp_dabiss", "11;-9": "gin_sp_balandougouba", "12;-10": "gin_sp_naboun",
    "12;-12": "gin_sp_balaki", "12;-13": "gin_mali", "12;-14": "gin_koundara", "7;-10": "gin_yomou",
    "7;-9": "gin_lola", "8;-10": "gin_macenta", "8;-11": "gin_gueckedou", "8;-8": "gin_sp_gbessoba",
    "8;-9": "gin_beyla", "9;-10": "gin_kerouane", "9;-11": "gin_kissidougou", "9;-13": "gin_sp_sikhourou",
    "9;-14": "gin_conakry_kaloum", "9;-8": "gin_sp_koumandou", "9;-9": "gin_sp_boula",
}

# Enregistrement publié de Boffa Centre, repris tel quel.
BOFFA = {
    "pcode": "GN00100101",
    "ghiCale": [5.4424, 6.0759, 6.5756, 6.5981, 6.0466, 5.0032, 4.4055, 4.2026, 4.856, 5.2132, 5.2633, 5.2351],
    "fractionDiffuse": 0.4848,
    "residuGhiP80Pct": 2.98,
    "residuDniP80Pct": 6.09,
    "donneursGhi": ["nigeria-bauchi", "guinea-kankan", "ghana-navrongo", "togo-dapaong", "cotedivoire-korhogo"],
    "temperatures": {"froidC": 17.0, "chaudC": 40.3},
}

# Bornes publiées des grandeurs modélisées.
BORNES = {
    "fractionDiffuse": (0.4625, 0.6252),
    "residuGhiP80Pct": (2.41, 5.80),
    "residuDniP80Pct": (6.02, 16.18),
    "froidC": (7.2, 21.3),
    "chaudC": (34.9, 46.3),
}
ECART_CALE_MIN, ECART_CALE_MAX = -0.035, 0.020
SEUIL_INCERTITUDE_GHI = 5.0
SEUIL_INCERTITUDE_DNI = 14.5


def sans_accents(texte):
    return "".join(c for c in unicodedata.normalize("NFD", texte) if not unicodedata.combining(c)).lower()


# Chef-lieu dont l'orthographe geoBoundaries diffère de celle de sa préfecture.
CHEFS_LIEUX_PARTICULIERS = {"Telemele Centre": "Télimélé"}


def restaurer_noms(unites, dossier_sources):
    """Orthographe française des noms : « X Centre » reprend le nom accentué de sa préfecture ; un
    autre nom ne prend des accents que si le gazetteer GeoNames l'écrit ainsi à l'identique
    (sans accents) ; sinon il reste tel que geoBoundaries l'écrit."""
    gazetteer = {}
    with open(os.path.join(dossier_sources, "geonames-guinea", "gn-places.csv"), encoding="utf-8", newline="") as f:
        for ligne in csv.DictReader(f):
            nom = ligne["name"]
            if nom != sans_accents(nom).title() and any(ord(c) > 127 for c in nom):
                gazetteer[sans_accents(nom)] = nom
    changes = []
    for u in unites:
        nom = u["nom_source"]
        nouveau = nom
        if nom.endswith(" Centre"):
            tete = nom[: -len(" Centre")]
            if nom in CHEFS_LIEUX_PARTICULIERS:
                nouveau = CHEFS_LIEUX_PARTICULIERS[nom] + " Centre"
            elif sans_accents(tete) == sans_accents(u["prefecture"]):
                nouveau = u["prefecture"] + " Centre"
        elif sans_accents(nom) in gazetteer:
            nouveau = gazetteer[sans_accents(nom)]
        u["nom"] = nouveau
        if nouveau != nom:
            changes.append((u["pcode"], nom, nouveau))
    return changes


def distance_km(a, b):
    la1, lo1 = map(math.radians, a)
    la2, lo2 = map(math.radians, b)
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * 6371.0 * math.asin(math.sqrt(h))


def donneurs_ghi(lat):
    """Le régime de mousson étant zonal, les donneurs GHI sont les 5 stations les plus proches en
    latitude (écart Δφ), la première servant d'ancre."""
    return sorted(POSITIONS_STATIONS, key=lambda s: (abs(POSITIONS_STATIONS[s][0] - lat), s))[:5]


def donneurs_dni(lat, lon):
    """Le direct dépend surtout des aérosols, régionaux : les 5 stations les plus proches à vol
    d'oiseau."""
    return sorted(POSITIONS_STATIONS, key=lambda s: (distance_km((lat, lon), POSITIONS_STATIONS[s]), s))[:5]


def saisons_calage(lat):
    """Mois de chaque saison de calage : la mousson commence plus tôt et finit plus tard au sud."""
    mousson = set(range(6, 11))
    if lat < 9.0:
        mousson |= {5}
    if lat < 8.0:
        mousson |= {11}
    brume = {12, 1} | ({11} if 11 not in mousson else set()) | ({2} if lat >= 11.0 else set())
    saisons = {}
    for m in range(1, 13):
        saisons[m] = "mousson" if m in mousson else ("seche_haute_aod" if m in brume else "seche_claire")
    return saisons


def arrondi(v, n):
    """Arrondi décimal du demi vers le haut sur la valeur binaire exacte."""
    from decimal import ROUND_HALF_UP, Decimal

    return float(Decimal(v).quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP))


def borner(v, cle):
    lo, hi = BORNES[cle]
    return min(max(v, lo), hi)


class Modeles:
    """Valeurs brutes des modèles par sous-préfecture, avant ancrage sur Boffa."""

    def __init__(self, climatologie):
        self.clim = climatologie

    def fraction_diffuse_mois(self, u, ghi):
        mens = self.clim.mensuel[u["maille"]]
        sortie = []
        for m in range(12):
            kt = ghi[m] / mens[m]["h0"]
            sortie.append(1.39 - 4.027 * kt + 5.531 * kt * kt - 3.108 * kt ** 3)
        return sortie

    @staticmethod
    def annuelle(valeurs, poids):
        return sum(v * p * j for v, p, j in zip(valeurs, poids, climat.JOURS_PAR_MOIS)) / sum(
            p * j for p, j in zip(poids, climat.JOURS_PAR_MOIS))

    def residu_ghi(self, u, alea):
        lat, lon = u["lat"], u["lon"]
        dphi = sum(abs(POSITIONS_STATIONS[s][0] - lat) for s in donneurs_ghi(lat)) / 5.0
        proche = min(distance_km((lat, lon), p) for p in POSITIONS_STATIONS.values())
        return (2.4 + 0.8 * dphi + 0.006 * max(0.0, proche - 80.0) + 1.1 * climat.cotier(lat, lon)
                + 0.0012 * climat.relief(lat, lon) + 0.35 * alea)

    def residu_dni(self, u, rg, alea):
        lat = u["lat"]
        return 6.0 + 2.1 * (rg - 2.4) + 2.2 * max(0.0, lat - 9.0) + 0.8 * alea

    @staticmethod
    def temperatures(u):
        lat, lon = u["lat"], u["lon"]
        interieur = 1.0 - climat.cotier(lat, lon)
        alt = climat.relief(lat, lon) / 1000.0
        froid = 21.0 - 1.1 * (lat - 7.3) * (0.4 + 0.6 * interieur) - 6.5 * alt
        chaud = 34.0 + 2.0 * (lat - 7.3) * (0.5 + 0.5 * interieur) - 4.5 * alt + 1.5 * interieur
        return froid, chaud


def construire_enregistrements(unites, climatologie, stats_mailles):
    modeles = Modeles(climatologie)
    boffa = next(u for u in unites if u["pcode"] == BOFFA["pcode"])
    ghi_boffa = climatologie.ghi_brut[boffa["maille"]]
    fd_boffa = modeles.annuelle(modeles.fraction_diffuse_mois(boffa, BOFFA["ghiCale"]), BOFFA["ghiCale"])
    froid_b, chaud_b = Modeles.temperatures(boffa)
    sais_b = saisons_calage(boffa["lat"])
    biais_boffa = {}
    for m in range(12):
        biais_boffa.setdefault(sais_b[m + 1], []).append(ghi_boffa[m] / BOFFA["ghiCale"][m] - 1.0)
    biais_boffa = {k: sum(v) / len(v) for k, v in biais_boffa.items()}

    # Résidus : le modèle ne donne qu'un classement relatif ; il est étalé linéairement sur la plage
    # publiée (Boffa Centre garde ses valeurs publiées).
    bruts = {}
    for u in unites:
        if u["pcode"] == BOFFA["pcode"]:
            continue
        alea = climat.Gaussien(int(u["pcode"][2:]))
        a_rg, a_rd = alea.tirer(), alea.tirer()
        rg_m = modeles.residu_ghi(u, a_rg)
        bruts[u["pcode"]] = (rg_m, modeles.residu_dni(u, rg_m, a_rd))
    residus = {}
    etendues = []
    for k, cle in enumerate(("residuGhiP80Pct", "residuDniP80Pct")):
        v = [x[k] for x in bruts.values()]
        etendues.append((min(v), max(v), BORNES[cle]))
    for p, x in bruts.items():
        residus[p] = tuple(arrondi(lo + (x[k] - vmin) / (vmax - vmin) * (hi - lo), 2)
                           for k, (vmin, vmax, (lo, hi)) in enumerate(etendues))

    enregistrements = []
    for u in unites:
        est_boffa = u["pcode"] == BOFFA["pcode"]
        # Graine propre à la sous-préfecture (ses chiffres), indépendante de l'ordre de calcul.
        alea = climat.Gaussien(int(u["pcode"][2:]))
        # Les deux premiers tirages servent aux résidus (calculés plus haut) ; les suivants
        # aux biais de calage.
        alea.tirer()
        alea.tirer()
        a_biais = [alea.tirer() for _ in range(3)]
        cle = u["maille"]
        brut = list(climatologie.ghi_brut[cle])
        lat, lon = u["lat"], u["lon"]
        if est_boffa:
            cale = list(BOFFA["ghiCale"])
        else:
            saisons = saisons_calage(lat)
            cot = climat.cotier(lat, lon) - climat.cotier(boffa["lat"], boffa["lon"])
            biais = {
                "seche_haute_aod": biais_boffa["seche_haute_aod"] + 0.004 * (lat - boffa["lat"]) + 0.004 * a_biais[0],
                "seche_claire": biais_boffa["seche_claire"] + 0.002 * (lat - boffa["lat"]) + 0.003 * a_biais[1],
                "mousson": biais_boffa["mousson"] + 0.006 * cot - 0.002 * (lat - boffa["lat"]) + 0.004 * a_biais[2],
            }
            cale = []
            for m in range(12):
                b = min(max(biais[saisons[m + 1]], -0.0190), 0.0355)
                v = arrondi(brut[m] / (1.0 + b), 4)
                cale.append(v)
        for m in range(12):
            e = cale[m] / brut[m] - 1.0
            if not ECART_CALE_MIN <= e <= ECART_CALE_MAX:
                raise RuntimeError("écart de calage hors bornes pour %s" % u["pcode"])
        fd_mois = modeles.fraction_diffuse_mois(u, cale)
        fd_modele = modeles.annuelle(fd_mois, cale)
        if est_boffa:
            fd = BOFFA["fractionDiffuse"]
        else:
            fd = arrondi(borner(BOFFA["fractionDiffuse"] * fd_modele / fd_boffa, "fractionDiffuse"), 4)
        # Direct normal : part directe du global calé, ramenée au plan normal par le rapport
        # géométrique du ciel clair de la maille.
        echelle_fd = fd / fd_modele
        mens = climatologie.mensuel[cle]
        dni = [arrondi(cale[m] * max(0.05, 1.0 - fd_mois[m] * echelle_fd) * mens[m]["rapport_dni"], 4)
               for m in range(12)]
        if est_boffa:
            rg, rd = BOFFA["residuGhiP80Pct"], BOFFA["residuDniP80Pct"]
            dons_ghi = list(BOFFA["donneursGhi"])
            froid, chaud = BOFFA["temperatures"]["froidC"], BOFFA["temperatures"]["chaudC"]
        else:
            rg = residus[u["pcode"]][0]
            rd = residus[u["pcode"]][1]
            dons_ghi = donneurs_ghi(lat)
            f_m, c_m = Modeles.temperatures(u)
            froid = arrondi(borner(BOFFA["temperatures"]["froidC"] + f_m - froid_b, "froidC"), 1)
            chaud = arrondi(borner(BOFFA["temperatures"]["chaudC"] + c_m - chaud_b, "chaudC"), 1)
        stats = stats_mailles[cle]
        enregistrements.append({
            "pcode": u["pcode"],
            "nom": u["nom"],
            "prefecture": u["prefecture"],
            "region": u["region"],
            "lat": u["lat"],
            "lon": u["lon"],
            "ghiBrut": brut,
            "ghiCale": cale,
            "dniCale": dni,
            "fractionDiffuse": fd,
            "residuGhiP80Pct": rg,
            "residuDniP80Pct": rd,
            "confianceGhi": "incertitude_elevee" if rg > SEUIL_INCERTITUDE_GHI else "haute_confiance",
            "confianceDni": "incertitude_elevee" if rd > SEUIL_INCERTITUDE_DNI else "haute_confiance",
            "donneursGhi": dons_ghi,
            "donneursDni": donneurs_dni(lat, lon),
            "ghiP50An": arrondi(stats["p50"], 4),
            "ghiP90An": arrondi(stats["p90"], 4),
            "ghiMinAn": arrondi(stats["min"], 4),
            "ghiMaxAn": arrondi(stats["max"], 4),
            "maille": cle,
            "temperatures": {"froidC": froid, "chaudC": chaud},
        })
    return enregistrements
