// Portage JavaScript direct de la boucle de stockage du balayage, tel qu'une
// interface web l'exécuterait : une cellule après l'autre, un seul fil. Sert
// de référence de vitesse aux mesures C++ (bench/bench_minireseau.cpp).
//
// Usage : node balayage_stockage.mjs <entrée.bin> <sortie.bin>
// Entrée : entêtes (voir lireEntree), puis pvParKwc, champs, capacités et
// séries de charge en float64 petit-boutiste. Sortie : les LPSP
// [charge][champ][stockage] en float64, et le temps de calcul (ms) sur stdout.
import { readFileSync, writeFileSync } from 'node:fs';

function plafonnerParPuissance(valeur, limite) {
  if (limite === undefined || valeur <= limite) return { valeur, liantParPuissance: false };
  return { valeur: limite, liantParPuissance: true };
}

function simulerStockage(pvKw, chargeKw, capaciteUtileKwh, etaCharge, etaDecharge, puissanceChargeMaxKw, puissanceDechargeMaxKw) {
  if (pvKw.length === 0 || pvKw.length !== chargeKw.length) throw new Error('séries désalignées');
  let soc = 0.5 * capaciteUtileKwh;
  const socInitialKwh = soc;
  let demandeKwh = 0, energieChargeeKwh = 0, energieDechargeeKwh = 0, ecretageKwh = 0;
  let nonServieEnergieKwh = 0, nonServiePuissanceKwh = 0, ecreteSaturationKwh = 0, ecretePuissanceKwh = 0;
  for (let i = 0; i < pvKw.length; i++) {
    const charge = chargeKw[i];
    demandeKwh += charge;
    const bilan = pvKw[i] - charge;
    if (bilan >= 0) {
      const place = (capaciteUtileKwh - soc) / etaCharge;
      const accepte = plafonnerParPuissance(place, puissanceChargeMaxKw === undefined ? undefined : puissanceChargeMaxKw / etaCharge);
      if (bilan <= accepte.valeur) {
        soc += bilan * etaCharge;
        energieChargeeKwh += bilan;
      } else if (accepte.liantParPuissance) {
        soc += accepte.valeur * etaCharge;
        energieChargeeKwh += accepte.valeur;
        ecretageKwh += bilan - accepte.valeur;
        ecretePuissanceKwh += bilan - accepte.valeur;
      } else {
        soc = capaciteUtileKwh;
        energieChargeeKwh += place;
        ecretageKwh += bilan - place;
        ecreteSaturationKwh += bilan - place;
      }
    } else {
      const besoin = -bilan;
      const disponible = soc * etaDecharge;
      const plafond = plafonnerParPuissance(disponible, puissanceDechargeMaxKw === undefined ? undefined : puissanceDechargeMaxKw * etaDecharge);
      if (plafond.valeur >= besoin) {
        soc -= besoin / etaDecharge;
        energieDechargeeKwh += besoin;
      } else if (plafond.liantParPuissance) {
        soc -= plafond.valeur / etaDecharge;
        energieDechargeeKwh += plafond.valeur;
        nonServiePuissanceKwh += besoin - plafond.valeur;
      } else {
        soc = 0;
        energieDechargeeKwh += disponible;
        nonServieEnergieKwh += besoin - disponible;
      }
    }
  }
  return {
    lpsp: demandeKwh > 0 ? (nonServieEnergieKwh + nonServiePuissanceKwh) / demandeKwh : 0,
    energieNonServieKwh: nonServieEnergieKwh + nonServiePuissanceKwh,
    ecretageKwh, energieChargeeKwh, energieDechargeeKwh, socInitialKwh, socFinalKwh: soc, demandeKwh,
    nonServieEnergieKwh, nonServiePuissanceKwh, ecreteSaturationKwh, ecretePuissanceKwh,
  };
}

function lireEntree(chemin) {
  const octets = readFileSync(chemin);
  const vue = new DataView(octets.buffer, octets.byteOffset, octets.byteLength);
  let p = 0;
  const f64 = () => { const v = vue.getFloat64(p, true); p += 8; return v; };
  const tableau = (n) => { const t = new Array(n); for (let i = 0; i < n; i++) t[i] = f64(); return t; };
  const n = f64(), nChamps = f64(), nCap = f64(), nCharges = f64();
  const etaCharge = f64(), etaDecharge = f64();
  const avecPc = f64(), pc = f64(), avecPd = f64(), pd = f64();
  const pvParKwc = tableau(n), champs = tableau(nChamps), capacites = tableau(nCap);
  const charges = [];
  for (let c = 0; c < nCharges; c++) charges.push(tableau(n));
  return { pvParKwc, champs, capacites, charges, etaCharge, etaDecharge,
    puissanceChargeMaxKw: avecPc ? pc : undefined, puissanceDechargeMaxKw: avecPd ? pd : undefined };
}

const e = lireEntree(process.argv[2]);
const debut = process.hrtime.bigint();
const lpsp = [];
for (const charge of e.charges) {
  for (const champ of e.champs) {
    const pvKw = e.pvParKwc.map((v) => v * champ);
    for (const capacite of e.capacites) {
      lpsp.push(simulerStockage(pvKw, charge, capacite, e.etaCharge, e.etaDecharge, e.puissanceChargeMaxKw, e.puissanceDechargeMaxKw).lpsp);
    }
  }
}
const ms = Number(process.hrtime.bigint() - debut) / 1e6;
writeFileSync(process.argv[3], Buffer.from(new Float64Array(lpsp).buffer));
process.stdout.write(`${ms}\n`);
