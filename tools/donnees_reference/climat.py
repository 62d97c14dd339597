"""Modèle d'ensoleillement de substitution : géométrie solaire, ciel clair, nébulosité de mousson.

Aucune donnée d'ensoleillement réelle n'est accessible ici. Les valeurs sont donc modélisées, de
façon physique et reproductible :
- le ciel clair vient de la géométrie solaire heure par heure (formules de Spencer, masse d'air de
  Kasten-Young, transmittance de type Meinel) ;
- la nébulosité suit une ceinture de pluie de mousson ouest-africaine qui monte vers le nord jusqu'en
  août et redescend ensuite, plus épaisse sur la côte et les reliefs ;
- la climatologie mensuelle est ancrée sur l'enregistrement publié de Boffa Centre (maille 10;-15) et
  varie doucement en latitude et longitude autour de lui ;
- les séries horaires tirent un indice de clarté journalier autocorrélé (composante régionale commune
  aux mailles et composante locale), avec variation interannuelle, puis sont remises à l'échelle mois
  par mois pour suivre la climatologie de la maille.
Toutes les graines sont fixes ; seules les fonctions de la bibliothèque standard sont utilisées.
"""

import math
import random

# Normale mensuelle brute publiée pour Boffa Centre (kWh/m²/j), ancre du modèle.
GHI_BOFFA = [5.5063, 6.0686, 6.5678, 6.5902, 6.0393, 5.0934, 4.4849, 4.2783, 4.9435, 5.3072, 5.3251, 5.2965]
MAILLE_ANCRE = "10;-15"

# Moyennes mensuelles de la série 2001-2025 de la maille d'ancrage (kWh/m²/j), valeurs publiées.
SERIE_ANCRE = {1: 5.5658, 7: 4.3541, 8: 4.1812}

# Statistiques annuelles publiées de la maille d'ancrage : minimum, P90, P50, maximum.
STATS_ANCRE = {"min": 5.2008, "p90": 5.3099, "p50": 5.4238, "max": 5.5441}

JOURS_PAR_MOIS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
ANNEE_DEBUT, ANNEE_FIN = 2001, 2025
SOUS_PAS = 6  # points d'intégration par heure (milieux de tranches de 10 minutes)

GRAINE_REGIONALE = 20260912
GRAINE_MAILLES = 7_300_001


def bissextile(a):
    return a % 4 == 0 and (a % 100 != 0 or a % 400 == 0)


def jours_annee(a):
    return 366 if bissextile(a) else 365


def jours_mois(a, m):
    return 29 if (m == 2 and bissextile(a)) else JOURS_PAR_MOIS[m - 1]


# ---------------------------------------------------------------------------------------------
# Géométrie solaire et ciel clair


def soleil_du_jour(jour_annee, n_jours):
    """Déclinaison (rad), équation du temps (min) et correction d'excentricité (Spencer 1971)."""
    g = 2.0 * math.pi * (jour_annee - 1) / n_jours
    decl = (0.006918 - 0.399912 * math.cos(g) + 0.070257 * math.sin(g) - 0.006758 * math.cos(2 * g)
            + 0.000907 * math.sin(2 * g) - 0.002697 * math.cos(3 * g) + 0.00148 * math.sin(3 * g))
    eqt = 229.18 * (0.000075 + 0.001868 * math.cos(g) - 0.032077 * math.sin(g)
                    - 0.014615 * math.cos(2 * g) - 0.040849 * math.sin(2 * g))
    e0 = (1.000110 + 0.034221 * math.cos(g) + 0.001280 * math.sin(g) + 0.000719 * math.cos(2 * g)
          + 0.000077 * math.sin(2 * g))
    return decl, eqt, e0


def ciel_clair(cos_z, e0):
    """Éclairement global et direct normal par ciel clair (W/m²) : transmittance de Meinel sur la
    masse d'air de Kasten-Young, diffus forfaitaire de 10 %. Au zénith, environ 1 050 à 1 090 W/m²."""
    if cos_z <= 0.0:
        return 0.0, 0.0
    z = math.degrees(math.acos(min(cos_z, 1.0)))
    masse = 1.0 / (cos_z + 0.50572 * (96.07995 - z) ** -1.6364)
    dni = 1367.0 * e0 * 0.7 ** (masse ** 0.678)
    return 1.1 * dni * cos_z, dni


def table_ciel_clair(lat, lon, n_jours):
    """Pour chaque jour d'une année de n_jours et chaque heure UTC : moyenne horaire du global par
    ciel clair, du direct normal, et du global hors atmosphère sur le plan horizontal (W/m²)."""
    phi = math.radians(lat)
    sp, cp = math.sin(phi), math.cos(phi)
    table = []
    for j in range(1, n_jours + 1):
        decl, eqt, e0 = soleil_du_jour(j, n_jours)
        sd, cd = math.sin(decl), math.cos(decl)
        heures = []
        for h in range(24):
            g = d = h0 = 0.0
            for k in range(SOUS_PAS):
                t = h + (k + 0.5) / SOUS_PAS
                omega = math.radians((t + lon / 15.0 + eqt / 60.0 - 12.0) * 15.0)
                cz = sp * sd + cp * cd * math.cos(omega)
                if cz > 0.0:
                    gg, dd = ciel_clair(cz, e0)
                    g += gg
                    d += dd
                    h0 += 1367.0 * e0 * cz
            heures.append((g / SOUS_PAS, d / SOUS_PAS, h0 / SOUS_PAS))
        table.append(heures)
    return table


def mensuel_ciel_clair(table):
    """Moyennes mensuelles journalières (kWh/m²/j) sur une année de 365 jours : global clair, rapport
    direct normal / direct horizontal clair, et global hors atmosphère."""
    sorties = []
    j0 = 0
    for m in range(12):
        g = dn = dh = h0 = 0.0
        for j in range(j0, j0 + JOURS_PAR_MOIS[m]):
            for gg, dd, hh in table[j]:
                g += gg
                h0 += hh
                dn += dd
                dh += gg / 1.1
        n = JOURS_PAR_MOIS[m]
        sorties.append({"ghi": g / n / 1000.0, "rapport_dni": dn / dh, "h0": h0 / n / 1000.0})
        j0 += n
    return sorties


# ---------------------------------------------------------------------------------------------
# Nébulosité de mousson


def humidite(lat, mois_reel):
    """Part de « saison des pluies » d'un lieu à un instant de l'année (0 à 1) : la limite nord de la
    ceinture de pluie oscille entre environ 5 °N en février et 17 °N en août, si bien qu'août est
    pluvieux dans tout le pays et que la saison sèche raccourcit vers le sud."""
    limite = 11.0 + 6.0 * math.cos(2.0 * math.pi * (mois_reel - 8.0) / 12.0)
    return 1.0 / (1.0 + math.exp(-(limite - lat) / 2.0))


def cotier(lat, lon):
    """Proximité de la côte atlantique (1 sur le littoral, 0 loin à l'intérieur)."""
    cote = -13.25 - 0.85 * min(max(lat - 9.0, 0.0), 2.2)
    return math.exp(-max(0.0, lon - cote) / 0.8)


def relief(lat, lon):
    """Altitude schématique (m) : plaine côtière, plateaux de Haute-Guinée, Fouta-Djalon et dorsale
    guinéenne. Sert aux températures seulement ; pas un modèle de terrain."""
    def bosse(la0, lo0, r):
        return math.exp(-((lat - la0) ** 2 + (lon - lo0) ** 2) / (2.0 * r * r))

    interieur = 1.0 - cotier(lat, lon)
    return (15.0 + 340.0 * interieur + 850.0 * bosse(11.1, -12.3, 0.65) + 450.0 * bosse(8.1, -9.1, 0.6)
            + 250.0 * bosse(9.8, -10.8, 0.8))


def clarte_modele(lat, lon, m):
    """Indice de clarté mensuel du modèle (rapport au ciel clair), avant ancrage sur Boffa."""
    w = humidite(lat, m)
    # Brume sèche d'harmattan, plus dense au nord, de décembre à mai ; brume humide de la zone
    # forestière au sud toute l'année.
    harmattan = max(0.0, math.cos(2.0 * math.pi * (m - 2.5) / 12.0))
    sec = 0.83 - 0.15 * harmattan * (lat - 7.0) / 5.5 - 0.05 * math.exp(-((lat - 7.5) ** 2) / 1.2)
    return sec * (1.0 - 0.36 * w)


class Climatologie:
    """Climatologie brute mensuelle par maille, et celle que suivent les séries horaires."""

    def __init__(self, cles_mailles):
        self.cles = list(cles_mailles)
        self.centre = {}
        self.tables = {}
        self.mensuel = {}
        for cle in self.cles:
            la, lo = (int(x) for x in cle.split(";"))
            lat, lon = la + 0.5, lo + 0.5
            self.centre[cle] = (lat, lon)
            t365 = table_ciel_clair(lat, lon, 365)
            t366 = table_ciel_clair(lat, lon, 366)
            self.tables[cle] = (t365, t366)
            self.mensuel[cle] = mensuel_ciel_clair(t365)
        a_lat, a_lon = self.centre[MAILLE_ANCRE]
        ancre_cc = self.mensuel[MAILLE_ANCRE]
        self.ghi_brut = {}
        for cle in self.cles:
            lat, lon = self.centre[cle]
            valeurs = []
            for m in range(1, 13):
                rapport = (self.mensuel[cle][m - 1]["ghi"] * clarte_modele(lat, lon, m)) / (
                    ancre_cc[m - 1]["ghi"] * clarte_modele(a_lat, a_lon, m))
                valeurs.append(round(GHI_BOFFA[m - 1] * rapport, 4))
            self.ghi_brut[cle] = valeurs
        self.ghi_brut[MAILLE_ANCRE] = list(GHI_BOFFA)
        # Écart entre la série 2001-2025 et la normale 1991-2020 : courbe annuelle lisse (une
        # harmonique) passant par les trois rapports connus de la maille d'ancrage.
        r1 = SERIE_ANCRE[1] / GHI_BOFFA[0] - 1.0
        r7 = SERIE_ANCRE[7] / GHI_BOFFA[6] - 1.0
        r8 = SERIE_ANCRE[8] / GHI_BOFFA[7] - 1.0
        a = (r1 + r7) / 2.0
        b = (r1 - r7) / 2.0
        c = (r8 - a - b * math.cos(7.0 * math.pi / 6.0)) / math.sin(7.0 * math.pi / 6.0)
        self.ecart_serie = []
        for m in range(1, 13):
            th = 2.0 * math.pi * (m - 1) / 12.0
            self.ecart_serie.append(1.0 + a + b * math.cos(th) + c * math.sin(th))
        self.cible_serie = {}
        for cle in self.cles:
            self.cible_serie[cle] = [round(v * e, 4) for v, e in zip(self.ghi_brut[cle], self.ecart_serie)]
        for m, v in SERIE_ANCRE.items():
            self.cible_serie[MAILLE_ANCRE][m - 1] = v


# ---------------------------------------------------------------------------------------------
# Séries horaires


class Gaussien:
    """Tirages normaux par Box-Muller sur random.Random, dont la suite est garantie stable d'une
    version de Python à l'autre pour une graine entière."""

    def __init__(self, graine):
        self.r = random.Random(graine)
        self.reserve = None

    def tirer(self):
        if self.reserve is not None:
            v, self.reserve = self.reserve, None
            return v
        u1 = self.r.random()
        while u1 <= 1e-300:
            u1 = self.r.random()
        u2 = self.r.random()
        rayon = math.sqrt(-2.0 * math.log(u1))
        self.reserve = rayon * math.sin(2.0 * math.pi * u2)
        return rayon * math.cos(2.0 * math.pi * u2)


def jours_periode():
    """(année, mois, jour de l'année 1..n) de chaque jour de la période."""
    jours = []
    for a in range(ANNEE_DEBUT, ANNEE_FIN + 1):
        j = 1
        for m in range(1, 13):
            for _ in range(jours_mois(a, m)):
                jours.append((a, m, j))
                j += 1
    return jours


class TiragesRegionaux:
    """Composantes partagées par toutes les mailles : un même front nuageux ou une même année sèche
    touche des mailles voisines ensemble."""

    def __init__(self, n_jours, n_annees):
        g = Gaussien(GRAINE_REGIONALE)
        self.jour = []
        z = 0.0
        for _ in range(n_jours):
            z = 0.65 * z + math.sqrt(1.0 - 0.65 ** 2) * g.tirer()
            self.jour.append(z)
        self.annee = [g.tirer() for _ in range(n_annees)]
        self.annee_mois = [[g.tirer() for _ in range(12)] for _ in range(n_annees)]


def serie_naturelle(cle, climatologie, regional, jours, variante=0):
    """Série horaire brute (W/m², flottants) avant remise à l'échelle mensuelle."""
    lat, lon = climatologie.centre[cle]
    t365, t366 = climatologie.tables[cle]
    la, lo = (int(x) for x in cle.split(";"))
    g = Gaussien(GRAINE_MAILLES + 1000 * (la + 100) + (lo + 100) + 1_000_000 * variante)
    n_annees = ANNEE_FIN - ANNEE_DEBUT + 1
    annee_locale = [g.tirer() for _ in range(n_annees)]
    annee_mois_locale = [[g.tirer() for _ in range(12)] for _ in range(n_annees)]
    cible = climatologie.cible_serie[cle]
    mensuel = climatologie.mensuel[cle]
    # Clarté moyenne et humidité au milieu de chaque mois, interpolées ensuite jour par jour pour
    # que la saison passe sans marche d'un mois à l'autre.
    mu_mois = [cible[m] / mensuel[m]["ghi"] for m in range(12)]
    w_mois = [humidite(lat, m + 1) for m in range(12)]
    milieux = []
    cumul = 0
    for m in range(12):
        milieux.append(cumul + JOURS_PAR_MOIS[m] / 2.0)
        cumul += JOURS_PAR_MOIS[m]

    points = [(milieux[11] - 365.0, 11)] + [(milieux[m], m) for m in range(12)] + [(milieux[0] + 365.0, 0)]

    def interpoler(valeurs, jour_annee):
        x = jour_annee - 0.5
        for (x0, m0), (x1, m1) in zip(points, points[1:]):
            if x0 <= x < x1:
                f = (x - x0) / (x1 - x0)
                return valeurs[m0] * (1.0 - f) + valeurs[m1] * f
        return valeurs[11]

    valeurs = []
    z_local = 0.0
    for d, (a, m, j) in enumerate(jours):
        table = t366 if bissextile(a) else t365
        jj = j if not bissextile(a) else (j if j <= 59 else j - 1)
        mu = interpoler(mu_mois, jj)
        w = interpoler(w_mois, jj)
        y = a - ANNEE_DEBUT
        z_local = 0.65 * z_local + math.sqrt(1.0 - 0.65 ** 2) * g.tirer()
        z = 0.75 * regional.jour[d] + 0.66 * z_local
        anomalie = ((0.6 * regional.annee[y] + 0.8 * annee_locale[y]) * (0.007 + 0.012 * w)
                    + (0.6 * regional.annee_mois[y][m - 1] + 0.8 * annee_mois_locale[y][m - 1]) * (0.009 + 0.018 * w))
        k = mu * (1.0 + anomalie) + (0.05 + 0.17 * w) * z
        k = min(max(k, 0.06), 0.99)
        # Variabilité horaire : nulle par ciel clair ou couvert, forte par ciel fragmenté.
        sigma = 0.9 * k * (1.0 - k)
        u = g.tirer()
        for h in range(24):
            cc = table[j - 1][h][0]
            if cc <= 0.0:
                valeurs.append(0.0)
                continue
            u = 0.7 * u + 0.714 * g.tirer()
            v = cc * k * math.exp(sigma * u - sigma * sigma / 2.0)
            # Les bords de nuages peuvent dépasser un peu le ciel clair, pas davantage.
            if v > 1.04 * cc:
                v = 1.04 * cc
            valeurs.append(v)
    return valeurs


def percentile_lineaire(valeurs_triees, p):
    """Percentile par interpolation linéaire entre rangs (rang = p × (n - 1))."""
    n = len(valeurs_triees)
    pos = p * (n - 1)
    i = int(math.floor(pos))
    f = pos - i
    if i + 1 >= n:
        return valeurs_triees[-1]
    return valeurs_triees[i] + f * (valeurs_triees[i + 1] - valeurs_triees[i])


def statistiques_annuelles(moyennes):
    t = sorted(moyennes)
    return {
        "p50": percentile_lineaire(t, 0.5),
        # Valeur dépassée avec 90 % de probabilité : 10e percentile des moyennes annuelles.
        "p90": percentile_lineaire(t, 0.1),
        "min": t[0],
        "max": t[-1],
    }


def cibles_annuelles_ancre(moyennes_naturelles, heures_annee, somme_requise):
    """Moyennes annuelles visées pour la maille d'ancrage : on garde l'ordre et l'allure des années
    tirées, et on les transforme de façon monotone pour que minimum, P90, médiane et maximum soient
    les valeurs publiées et que la moyenne pondérée reste celle de la climatologie."""
    n = len(moyennes_naturelles)
    ordre = sorted(range(n), key=lambda i: (moyennes_naturelles[i], i))
    s = [moyennes_naturelles[i] for i in ordre]
    st = STATS_ANCRE
    t = [0.0] * n
    for r in range(n):
        if r <= 12:
            t[r] = st["min"] + (s[r] - s[0]) / (s[12] - s[0]) * (st["p50"] - st["min"])
        else:
            t[r] = st["p50"] + (s[r] - s[12]) / (s[24] - s[12]) * (st["max"] - st["p50"])
    # P90 = t[2] + 0,4 (t[3] - t[2]) : décalage commun des rangs 2 et 3.
    d = st["p90"] - (t[2] + 0.4 * (t[3] - t[2]))
    t[2] += d
    t[3] += d
    # Moyenne : déplacement en cloche des rangs libres (nul aux rangs fixés).
    libres = {1: math.sin(math.pi * 0.5)}
    for r in range(4, 12):
        libres[r] = math.sin(math.pi * (r - 3) / 9.0)
    for r in range(13, 24):
        libres[r] = math.sin(math.pi * (r - 12) / 12.0)
    somme = sum(t[r] * heures_annee[ordre[r]] for r in range(n))
    poids = sum(g * heures_annee[ordre[r]] for r, g in libres.items())
    delta = (somme_requise - somme) / poids
    for r, g in libres.items():
        t[r] += delta * g
    for r in range(n - 1):
        if not t[r] <= t[r + 1]:
            return None
    cibles = [0.0] * n
    for r in range(n):
        cibles[ordre[r]] = t[r]
    return cibles


def _sommes(valeurs, jours):
    """Sommes horaires par (année, mois) et nombres d'heures correspondants."""
    n_annees = ANNEE_FIN - ANNEE_DEBUT + 1
    sommes = [[0.0] * 12 for _ in range(n_annees)]
    heures = [[0] * 12 for _ in range(n_annees)]
    i = 0
    for a, m, _ in jours:
        y = a - ANNEE_DEBUT
        sommes[y][m - 1] += math.fsum(valeurs[i:i + 24])
        heures[y][m - 1] += 24
        i += 24
    return sommes, heures


def generer_maille(cle, climatologie, regional, jours):
    """Série horaire finale d'une maille en centièmes de W/m² (entiers), avec ses moyennes
    mensuelles de long terme et ses statistiques annuelles, calculées sur les entiers écrits."""
    # La maille d'ancrage doit retrouver ses statistiques annuelles publiées : on prend la première
    # variante de tirage (graine fixe + rang) dont les années s'y laissent ramener de façon monotone.
    for variante in range(0, 50 if cle == MAILLE_ANCRE else 1):
        valeurs = serie_naturelle(cle, climatologie, regional, jours, variante)
        sommes, heures = _sommes(valeurs, jours)
        n_annees = len(sommes)
        cible = climatologie.cible_serie[cle]
        # Sommes visées par mois sur la période : moyenne journalière × heures / 24, en Wh/m².
        h_mois = [sum(heures[y][m] for y in range(n_annees)) for m in range(12)]
        c_mois = [cible[m] * 1000.0 / 24.0 * h_mois[m] for m in range(12)]
        facteurs = [[c_mois[m] / sum(sommes[y][m] for y in range(n_annees)) for m in range(12)]
                    for y in range(n_annees)]
        if cle != MAILLE_ANCRE:
            break
        tab = [[sommes[y][m] * facteurs[y][m] for m in range(12)] for y in range(n_annees)]
        h_annee = [sum(heures[y]) for y in range(n_annees)]
        naturelles = [sum(tab[y]) / h_annee[y] * 24.0 / 1000.0 for y in range(n_annees)]
        requis = sum(cible[m] * h_mois[m] for m in range(12))
        annuelles = cibles_annuelles_ancre(naturelles, h_annee, requis)
        if annuelles is not None:
            break
    else:
        raise RuntimeError("années de la maille d'ancrage incompatibles avec ses statistiques")
    if cle == MAILLE_ANCRE:
        r_annee = [annuelles[y] * 1000.0 / 24.0 * h_annee[y] for y in range(n_annees)]
        # Ajustement proportionnel itératif du tableau années × mois sur ses deux marges.
        for _ in range(500):
            for y in range(n_annees):
                f = r_annee[y] / sum(tab[y])
                tab[y] = [v * f for v in tab[y]]
            ecart = 0.0
            for m in range(12):
                s = sum(tab[y][m] for y in range(n_annees))
                f = c_mois[m] / s
                ecart = max(ecart, abs(f - 1.0))
                for y in range(n_annees):
                    tab[y][m] *= f
            if ecart < 1e-14:
                break
        facteurs = [[tab[y][m] / sommes[y][m] for m in range(12)] for y in range(n_annees)]
    entiers = [0] * len(valeurs)
    i = 0
    for a, m, _ in jours:
        f = facteurs[a - ANNEE_DEBUT][m - 1]
        for k in range(i, i + 24):
            v = valeurs[k]
            if v > 0.0:
                entiers[k] = int(v * f * 100.0 + 0.5)
        i += 24
    return entiers, mesurer_serie(entiers, jours)


def mesurer_serie(entiers, jours):
    """Moyennes mensuelles de long terme et moyennes annuelles (kWh/m²/j) d'une série entière."""
    n_annees = ANNEE_FIN - ANNEE_DEBUT + 1
    s_mois = [0] * 12
    h_mois = [0] * 12
    s_annee = [0] * n_annees
    h_annee = [0] * n_annees
    i = 0
    for a, m, _ in jours:
        s = sum(entiers[i:i + 24])
        s_mois[m - 1] += s
        h_mois[m - 1] += 24
        s_annee[a - ANNEE_DEBUT] += s
        h_annee[a - ANNEE_DEBUT] += 24
        i += 24
    mensuelles = [s_mois[m] / 100.0 / h_mois[m] * 24.0 / 1000.0 for m in range(12)]
    annuelles = [s_annee[y] / 100.0 / h_annee[y] * 24.0 / 1000.0 for y in range(n_annees)]
    return {"mensuelles": mensuelles, "annuelles": annuelles, "stats": statistiques_annuelles(annuelles),
            "maximum": max(entiers) / 100.0}
