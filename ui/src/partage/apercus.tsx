// Les aperçus « Ce qui est partagé » : la fiche exacte que le prochain
// enregistrement mettrait en file, champ par champ et en français. La fiche
// vient du cœur (la même fonction que celle qui part) ; ces écrans ne font
// que la lire, sans rien recalculer.
import type { ReactNode } from 'react';
import { CadreFenetre } from '../kit/CadreFenetre';
import { TableauDefinitions, type LigneTableauDefinitions } from '../kit/Definitions';
import { SousSection } from '../etude/formulaire';
import { decimalesAdaptees, formaterDateCourte, formaterNombre, formaterPourcent } from '../texte/format';
import { useTraduction } from '../texte/catalogue';
import type { Traduire } from '../texte/traduction';
import type { DemandePartage } from '../pont/commandes';

export type ProprietesApercuPartage = {
  ouverte: boolean;
  onFermer: () => void;
  demande: DemandePartage;
  confidentielle: boolean;
  nomSousPrefecture?: string;
};

export const mesureColonnes = { intitule: '215px', valeur: '220px' };

export function ligneApercu(cle: string, libelle: ReactNode, valeur: ReactNode, note: ReactNode = ''): LigneTableauDefinitions {
  return { cle, champs: [libelle, valeur, note] };
}

// Lecture prudente des membres d'une fiche : un membre absent ou null ne se
// lit jamais comme 0.
type Objet = Record<string, unknown>;
const obj = (v: unknown): Objet | null => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Objet) : null);
const num = (v: unknown): number => (typeof v === 'number' ? v : NaN);
const liste = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const present = (v: unknown) => v !== null && v !== undefined;

const nb = (x: unknown, d: number) => formaterNombre(num(x), d);
const pc = (x: unknown, d: number) => formaterPourcent(num(x), d);

function texteCoordonnee(v: number, positive: string, negative: string): string {
  return `${formaterNombre(Math.abs(v), 1)}° ${v < 0 ? negative : positive}`;
}

type Section = { cle: string; titre: string; lignes?: LigneTableauDefinitions[]; paragraphe?: string };

function lignesLieu(t: Traduire, fiche: Objet, nomSousPrefecture?: string): LigneTableauDefinitions[] {
  const lieu = obj(fiche.lieu);
  if (lieu && typeof lieu.sous_prefecture === 'string')
    return [ligneApercu('lieu', t('partage.lieu_sous_prefecture'), nomSousPrefecture ?? lieu.sous_prefecture, lieu.sous_prefecture)];
  const point = obj(lieu?.point);
  if (point)
    return [
      ligneApercu(
        'lieu',
        t('partage.lieu_point'),
        `${texteCoordonnee(num(point.latitude_deg), 'N', 'S')}, ${texteCoordonnee(num(point.longitude_deg), 'E', 'O')}`,
        t('partage.lieu_point_note'),
      ),
    ];
  return [ligneApercu('lieu', t('partage.lieu_aucun'), '')];
}

function lignesRessource(t: Traduire, fiche: Objet): LigneTableauDefinitions[] {
  const r = obj(fiche.ressource);
  if (!r) return [ligneApercu('donnees', t('partage.donnees'), t('partage.ressource_aucune'))];
  const lignes = [ligneApercu('donnees', t('partage.donnees'), t(r.mode === 'cale' ? 'partage.donnees_calees' : 'partage.donnees_brutes'))];
  if (typeof r.version_base === 'string') lignes.push(ligneApercu('base', t('partage.base'), r.version_base));
  return lignes;
}

function lignesLogiciel(t: Traduire, fiche: Objet): LigneTableauDefinitions[] {
  const l = obj(fiche.logiciel) ?? {};
  // Midi UTC : le même jour dans tout fuseau à moins de douze heures.
  const jour = typeof l.enregistre_le === 'string' ? new Date(`${l.enregistre_le}T12:00:00Z`) : null;
  return [
    ligneApercu('version', t('partage.version'), String(l.version ?? '-')),
    ligneApercu('enregistre', t('partage.enregistre_le'), jour && !isNaN(jour.getTime()) ? formaterDateCourte(jour) : '-'),
  ];
}

function CadreApercu({
  ouverte,
  onFermer,
  confidentielle,
  largeur,
  jamais,
  sections,
}: {
  ouverte: boolean;
  onFermer: () => void;
  confidentielle: boolean;
  largeur: string;
  jamais: string;
  sections: () => Section[];
}) {
  const t = useTraduction();
  return (
    <CadreFenetre
      ouverte={ouverte}
      onFermer={onFermer}
      titre={t('partage.fenetre_titre')}
      sousTitre={t('partage.fenetre_sous_titre')}
      largeur={largeur}
    >
      <div data-apercu-partage className="flex flex-col gap-[0.75rem]">
        {confidentielle ? (
          <p className="m-0 text-corps">{t('partage.fenetre_confidentielle')}</p>
        ) : (
          // Les sections défilent seules : la note de bas (deux lignes pour le
          // mini-réseau) doit tenir avec elles dans le corps de la fenêtre, qui
          // défilerait sinon à son tour, deux barres l'une dans l'autre.
          <div className="flex max-h-[min(62vh,calc(70vh-5.5rem))] flex-col gap-[0.75rem] overflow-y-auto">
            {sections().map((s) => (
              <SousSection key={s.cle} titre={s.titre}>
                {s.paragraphe ? (
                  <p className="m-0 text-note text-muted-foreground">{s.paragraphe}</p>
                ) : (
                  <TableauDefinitions lignes={s.lignes ?? []} mesure={mesureColonnes} />
                )}
              </SousSection>
            ))}
          </div>
        )}
        <p className="m-0 text-legende text-muted-foreground">{jamais}</p>
      </div>
    </CadreFenetre>
  );
}

export function ApercuPartagePvAutonome({ ouverte, onFermer, demande, confidentielle, nomSousPrefecture }: ProprietesApercuPartage) {
  const t = useTraduction();
  const tpv = useTraduction('pv');
  const sections = (): Section[] => {
    const f = demande.fiche;
    const prix = obj(f.prix) ?? {};
    const monnaie = String(prix.monnaie ?? '');
    const argent = (x: unknown) => `${formaterNombre(num(x), 0)} ${monnaie}`;
    const pan = obj(f.panneaux) ?? {};
    const sys = obj(f.systeme) ?? {};
    const appareils = liste(f.appareils).map((a, i) => {
      const x = obj(a) ?? {};
      return ligneApercu(
        `app${i}`,
        String(x.nom || '-'),
        `${nb(x.puissance_w, 0)} W × ${nb(x.heures_par_jour, 1)} h × ${nb(x.quantite, 0)}`,
        tpv(`conso_moment_${String(x.moment)}`),
      );
    });
    const r = obj(f.resultats);
    const mois = tpv('mois_noms').split('|');
    const resultats: Section = r
      ? {
          cle: 'resultats',
          titre: t('partage.partie_resultats'),
          lignes: [
            ligneApercu('champ', t('partage.champ'), `${nb(r.puissance_champ_kwc, 2)} kWc`),
            ligneApercu('modules', t('partage.nombre_modules'), nb(r.nombre_modules, 0)),
            ligneApercu('batterie', t('partage.capacite_batterie'), `${nb(r.capacite_batterie_kwh, 1)} kWh`),
            ligneApercu('onduleur', t('partage.onduleur'), `${nb(r.puissance_onduleur_kw, 2)} kW`),
            ligneApercu('productible', t('partage.productible'), `${nb(r.productible_annuel_kwh, 0)} kWh/an`),
            ligneApercu('autonomie', t('partage.taux_autonomie'), pc(r.taux_autonomie, 0)),
            ...(present(r.mois_defavorable)
              ? [ligneApercu('mois', t('partage.mois_defavorable'), mois[num(r.mois_defavorable) - 1] ?? '-')]
              : []),
            ...(present(r.cout_installation) ? [ligneApercu('cout', t('partage.cout_installation'), argent(r.cout_installation))] : []),
            ...(present(r.economies_annuelles) ? [ligneApercu('eco', t('partage.economies'), argent(r.economies_annuelles))] : []),
            ...(present(r.temps_retour_ans) ? [ligneApercu('retour', t('partage.temps_retour'), `${nb(r.temps_retour_ans, 1)} ans`)] : []),
            ...(present(r.energie_non_servie)
              ? [ligneApercu('ens', t('partage.energie_non_servie'), pc(r.energie_non_servie, 1), t('partage.energie_non_servie_note'))]
              : []),
          ],
        }
      : { cle: 'resultats', titre: t('partage.partie_resultats'), paragraphe: t('partage.resultats_aucun') };
    return [
      { cle: 'lieu', titre: t('partage.partie_lieu'), lignes: lignesLieu(t, f, nomSousPrefecture) },
      {
        cle: 'panneaux',
        titre: t('partage.partie_panneaux'),
        lignes: [
          ligneApercu('inclinaison', t('partage.inclinaison'), `${nb(pan.inclinaison_deg, 0)}°`),
          ligneApercu('orientation', t('partage.orientation'), `${nb(pan.orientation_deg, 0)}°`),
          ligneApercu('module', t('partage.module'), `${nb(pan.module_wc, 0)} Wc`),
        ],
      },
      { cle: 'ressource', titre: t('partage.partie_ressource'), lignes: lignesRessource(t, f) },
      {
        cle: 'appareils',
        titre: t('partage.partie_appareils'),
        lignes: appareils.length ? appareils : [ligneApercu('aucun', t('partage.appareils_aucun'), '')],
      },
      {
        cle: 'systeme',
        titre: t('partage.partie_systeme'),
        lignes: [
          ligneApercu('jours', t('partage.jours_autonomie'), nb(sys.jours_autonomie, 0)),
          ligneApercu('batterie', t('partage.batterie'), sys.batterie === 'plomb' ? 'Plomb' : 'Lithium'),
        ],
      },
      {
        cle: 'prix',
        titre: t('partage.partie_prix'),
        lignes: [
          ligneApercu('kwc', t('partage.kwc_installe'), argent(prix.kwc_installe)),
          ligneApercu('kwh', t('partage.kwh_batterie'), argent(prix.kwh_batterie)),
          ligneApercu('onduleur', t('partage.onduleur_par_kw'), argent(prix.onduleur_par_kw)),
          ligneApercu('evite', t('partage.kwh_evite'), argent(prix.kwh_evite)),
        ],
      },
      resultats,
      { cle: 'logiciel', titre: t('partage.partie_logiciel'), lignes: lignesLogiciel(t, f) },
    ];
  };
  return (
    <CadreApercu
      ouverte={ouverte}
      onFermer={onFermer}
      confidentielle={confidentielle}
      largeur="min(720px, 92vw)"
      jamais={t('partage.jamais')}
      sections={sections}
    />
  );
}

// Décimales d'une valeur de contrôle : aucune au-delà de 100, sinon adaptées.
const decimalesApercu = (x: number) => (Math.abs(x) >= 100 ? 0 : decimalesAdaptees(x));

export function ApercuPartagePvChamp({ ouverte, onFermer, demande, confidentielle, nomSousPrefecture }: ProprietesApercuPartage) {
  const t = useTraduction();
  const tpv = useTraduction('pv');
  // Une clé absente de la table des libellés se montre telle quelle.
  const libelle = (prefixe: string, cle: unknown) => tpv(`${prefixe}${String(cle)}`, { defaultValue: String(cle) });
  const cables: Record<string, string> = { string_dc: 'string', principal_dc: 'principal', ac: 'ac' };
  const sections = (): Section[] => {
    const f = demande.fiche;
    const plan = obj(f.plan) ?? {};
    const c = obj(f.conditions) ?? {};
    const m = obj(f.module) ?? {};
    const o = obj(f.onduleur) ?? {};
    const k = obj(f.cablage) ?? {};
    const r = obj(f.resultats);
    const resultats: Section = r
      ? {
          cle: 'resultats',
          titre: t('partage.partie_resultats'),
          lignes: [
            ligneApercu(
              'mps',
              tpv('be_res_mps'),
              nb(r.modules_par_string, 0),
              tpv('be_res_fenetre_val', { min: nb(r.modules_par_string_min, 0), max: nb(r.modules_par_string_max, 0) }),
            ),
            ligneApercu('strings', tpv('be_res_strings'), nb(r.nombre_strings, 0)),
            ligneApercu('spm', tpv('be_res_spm'), nb(r.strings_par_mppt, 0)),
            ligneApercu('onduleurs', tpv('be_res_onduleurs'), nb(r.nombre_onduleurs, 0)),
            ligneApercu('modules', tpv('be_res_modules'), nb(r.nombre_modules, 0)),
            ligneApercu('pdc', tpv('be_res_pdc'), `${nb(r.puissance_dc_kwc, 2)} kWc`),
            ligneApercu('ratio', tpv('be_res_ratio'), nb(r.ratio_dc_ac, 2)),
            ligneApercu('tcell', tpv('be_tcell'), `${nb(r.t_cellule_max_c, 1)} °C`),
            ...liste(r.verifications).map((v, i) => {
              const x = obj(v) ?? {};
              const val = num(x.valeur);
              const lim = num(x.limite);
              return ligneApercu(
                `verif${i}`,
                libelle('be_verif_', x.cle),
                `${formaterNombre(val, decimalesApercu(val))} / ${formaterNombre(lim, decimalesApercu(lim))}`,
                tpv(x.respecte ? 'be_verif_conforme' : 'be_verif_non_conforme'),
              );
            }),
            ...(present(r.pr_reel) ? [ligneApercu('pr', t('partage.pr'), pc(r.pr_reel, 1))] : []),
            ...(present(r.productible_annuel_kwh)
              ? [ligneApercu('production', tpv('be_production'), `${nb(r.productible_annuel_kwh, 0)} kWh/an`)]
              : []),
            ...(present(r.productible_specifique_kwh_kwc)
              ? [ligneApercu('specifique', tpv('be_res_specifique'), `${nb(r.productible_specifique_kwh_kwc, 0)} kWh/kWc`)]
              : []),
            ...liste(r.cables).map((v, i) => {
              const x = obj(v) ?? {};
              const cle = String(x.cle);
              return ligneApercu(
                `cable${i}`,
                tpv(`be_nomen_cable_${cables[cle] ?? cle}`, { defaultValue: cle }),
                `${nb(x.section_mm2, 1)} mm²`,
                tpv(x.contrainte === 'chute' ? 'be_nomen_par_chute' : 'be_nomen_par_ampacite'),
              );
            }),
            ...liste(r.protections).map((v, i) => {
              const x = obj(v) ?? {};
              const verdict = x.conforme === true ? 'be_verif_conforme' : x.conforme === false ? 'be_verif_non_conforme' : null;
              return ligneApercu(
                `protection${i}`,
                libelle('be_nomen_', x.cle),
                `${nb(x.quantite, 0)} × ${String(x.calibre ?? '')}`,
                verdict ? tpv(verdict) : '',
              );
            }),
          ],
        }
      : { cle: 'resultats', titre: t('partage.partie_resultats'), paragraphe: t('partage.resultats_aucun') };
    return [
      { cle: 'lieu', titre: t('partage.partie_lieu'), lignes: lignesLieu(t, f, nomSousPrefecture) },
      { cle: 'ressource', titre: t('partage.partie_ressource'), lignes: lignesRessource(t, f) },
      {
        cle: 'plan',
        titre: tpv('be_plan_titre'),
        lignes: [
          ligneApercu('inclinaison', t('partage.inclinaison'), `${nb(plan.inclinaison_deg, 0)}°`),
          ligneApercu('orientation', t('partage.orientation'), `${nb(plan.orientation_deg, 0)}°`),
        ],
      },
      {
        cle: 'cible',
        titre: tpv('etape_cible'),
        lignes: [
          ligneApercu('kwc', tpv('be_cible_kwc'), `${nb(c.kwc_cible, 1)} kWc`),
          ligneApercu('tmin', tpv('be_tmin'), `${nb(c.t_min_c, 0)} °C`),
          ligneApercu('tmax', tpv('be_tmax'), `${nb(c.t_max_c, 0)} °C`),
          ...(present(c.hse_moyenne)
            ? [ligneApercu('hse', tpv('be_res_hse'), `${nb(c.hse_moyenne, 2)} kWh/m²/j`, tpv('be_res_hse_saisie'))]
            : []),
        ],
      },
      {
        cle: 'module',
        titre: tpv('be_module_fiche_titre'),
        lignes: [
          ligneApercu('wc', tpv('be_module_wc'), `${nb(m.puissance_crete_w, 0)} Wc`),
          ligneApercu('voc', tpv('be_module_voc'), `${nb(m.voc_v, 2)} V`),
          ligneApercu('isc', tpv('be_module_isc'), `${nb(m.isc_a, 2)} A`),
          ligneApercu('vmp', tpv('be_module_vmp'), `${nb(m.vmp_v, 2)} V`),
          ligneApercu('imp', tpv('be_module_imp'), `${nb(m.imp_a, 2)} A`),
          ligneApercu('bvoc', tpv('be_module_betavoc'), `${nb(m.beta_voc_pct_par_c, 2)} %/°C`),
          ligneApercu('bvmp', tpv('be_module_betavmp'), `${nb(m.beta_vmp_pct_par_c, 2)} %/°C`),
          ...(present(m.gamma_pmax_pct_par_c)
            ? [ligneApercu('gamma', tpv('be_module_gammap'), `${nb(m.gamma_pmax_pct_par_c, 2)} %/°C`)]
            : []),
          ...(present(m.noct_c) ? [ligneApercu('noct', tpv('be_module_noct'), `${nb(m.noct_c, 0)} °C`)] : []),
          ...(present(m.fusible_max_a) ? [ligneApercu('fusible', tpv('be_module_fusible_max'), `${nb(m.fusible_max_a, 0)} A`)] : []),
        ],
      },
      {
        cle: 'onduleur',
        titre: tpv('be_ond_fiche_titre'),
        lignes: [
          ligneApercu('pac', tpv('be_ond_pac'), `${formaterNombre(num(o.puissance_ac_nom_w) / 1000, 1)} kW`),
          ligneApercu('vdc', tpv('be_ond_vdcmax'), `${nb(o.tension_dc_max_v, 0)} V`),
          ligneApercu(
            'mppt',
            `${tpv('be_ond_mpptmin')} – ${tpv('be_ond_mpptmax')}`,
            `${nb(o.mppt_min_v, 0)} à ${nb(o.mppt_max_v, 0)} V`,
          ),
          ligneApercu('imppt', tpv('be_ond_impptmax'), `${nb(o.courant_mppt_max_a, 1)} A`),
          ligneApercu('nmppt', tpv('be_ond_nmppt'), nb(o.nombre_mppt, 0)),
          ligneApercu('pdc', tpv('be_ond_pdcmax'), `${formaterNombre(num(o.puissance_dc_max_w) / 1000, 1)} kW`),
        ],
      },
      {
        cle: 'pertes',
        titre: tpv('etape_pertes'),
        lignes: liste(f.pertes).map((p, i) => {
          const x = obj(p) ?? {};
          return ligneApercu(`perte${i}`, libelle('be_perte_', x.cle), pc(x.fraction, 1));
        }),
      },
      {
        cle: 'longueurs',
        titre: tpv('be_nomen_titre'),
        lignes: [
          ligneApercu('lgs', tpv('be_nomen_lg_string'), `${nb(k.longueur_string_m, 0)} m`),
          ligneApercu('lgp', tpv('be_nomen_lg_principal'), `${nb(k.longueur_principal_dc_m, 0)} m`),
          ligneApercu('lga', tpv('be_nomen_lg_ac'), `${nb(k.longueur_ac_m, 0)} m`),
          ligneApercu('cdc', tpv('be_nomen_chute_dc'), `${nb(k.chute_max_dc_pct, 1)} %`),
          ligneApercu('cac', tpv('be_nomen_chute_ac'), `${nb(k.chute_max_ac_pct, 1)} %`),
        ],
      },
      {
        cle: 'reseau',
        titre: tpv('be_nomen_reseau'),
        lignes: [
          ligneApercu('materiau', tpv('be_nomen_materiau'), tpv(k.materiau === 'aluminium' ? 'be_nomen_aluminium' : 'be_nomen_cuivre')),
          ligneApercu('vac', tpv('be_nomen_tension_ac'), `${nb(k.tension_ac_v, 0)} V`),
          ligneApercu('phase', tpv('be_nomen_phase'), tpv(k.triphase ? 'be_nomen_triphase' : 'be_nomen_monophase')),
          ligneApercu('deratage', tpv('be_nomen_deratage'), nb(k.facteur_deratage, 2)),
          ligneApercu('dims', tpv('be_nomen_module_dims'), `${nb(k.longueur_module_m, 2)} × ${nb(k.largeur_module_m, 2)} m`),
        ],
      },
      resultats,
      { cle: 'logiciel', titre: t('partage.partie_logiciel'), lignes: lignesLogiciel(t, f) },
    ];
  };
  return (
    <CadreApercu
      ouverte={ouverte}
      onFermer={onFermer}
      confidentielle={confidentielle}
      largeur="min(760px, 92vw)"
      jamais={t('partage.jamais')}
      sections={sections}
    />
  );
}

export function ApercuPartageMinireseau({ ouverte, onFermer, demande, confidentielle, nomSousPrefecture }: ProprietesApercuPartage) {
  const t = useTraduction();
  const sections = (): Section[] => {
    const f = demande.fiche;
    const prix = obj(f.prix) ?? {};
    const monnaie = String(prix.monnaie ?? '');
    const argent = (x: unknown) => `${formaterNombre(num(x), 0)} ${monnaie}`;
    const ch = obj(f.champ) ?? {};
    const charge = obj(f.charge) ?? {};
    const st = obj(f.stockage) ?? {};
    const g = obj(f.groupe);
    const dim = obj(f.dimensionnement) ?? {};
    const r = obj(f.resultats);
    const plage = (axe: unknown, unite: string) => {
      const a = obj(axe) ?? {};
      if (!present(a.min) || !present(a.max)) return '-';
      return `${nb(a.min, 0)} à ${nb(a.max, 0)} ${unite}` + (present(a.pas) ? `, pas ${nb(a.pas, 0)}` : '');
    };
    const etendue = (valeurs: unknown, prefixe: string) => {
      const v = liste(valeurs).map(num);
      if (!v.length) return '-';
      return `${prefixe}${formaterNombre(Math.min(...v), 2)} à ${prefixe}${formaterNombre(Math.max(...v), 2)}`;
    };
    const postes = liste(charge.postes).map((p, i) => {
      const x = obj(p) ?? {};
      const profil = liste(x.profil_24).map(num);
      // La première heure du poids le plus fort : deux heures égales donnent la plus tôt.
      const heure = profil.indexOf(Math.max(...profil));
      return ligneApercu(
        `poste${i}`,
        String(x.nom || '-'),
        `${nb(x.energie_jour_kwh, 1)} kWh/j`,
        t('partage.profil_pointe', { heure: Math.max(0, heure) }),
      );
    });
    const croissance = liste(charge.croissance_annuelle);
    const parts = r && ['part_capex', 'part_opex', 'part_carburant', 'part_remplacement'].every((p) => present(r[p]));
    const resultats: Section = r
      ? {
          cle: 'resultats',
          titre: t('partage.partie_resultats'),
          lignes: [
            ligneApercu('champ', t('partage.champ'), `${nb(r.champ_kwc, 1)} kWc`),
            ligneApercu('stockage', t('partage.stockage'), `${nb(r.stockage_kwh, 0)} kWh`),
            ligneApercu('demande', t('partage.demande'), `${nb(r.demande_kwh_an, 0)} kWh/an`),
            ligneApercu('vecu', t('partage.lpsp_vecu'), pc(r.lpsp_vecu, 1)),
            ligneApercu('hors', t('partage.lpsp_hors_groupe'), pc(r.lpsp_hors_groupe, 1)),
            ligneApercu('part', t('partage.part_groupe'), pc(r.part_groupe, 1)),
            ligneApercu(
              'ens',
              t('partage.non_servie'),
              `${formaterNombre(num(r.non_servie_energie_kwh_an) + num(r.non_servie_puissance_kwh_an), 0)} kWh/an`,
            ),
            ligneApercu(
              'heures',
              t('partage.heures_groupe'),
              `${nb(r.heures_groupe_an, 0)} h/an`,
              t('partage.demarrages', { count: Math.round(num(r.demarrages_groupe_an)) }),
            ),
            ...(present(r.carburant_litres_an)
              ? [
                  ligneApercu(
                    'carburant',
                    t('partage.carburant'),
                    `${nb(r.carburant_litres_an, 0)} L/an`,
                    present(r.cout_carburant_an) ? `${argent(r.cout_carburant_an)}/an` : '',
                  ),
                ]
              : []),
            ...(present(r.co2_kg_an) ? [ligneApercu('co2', t('partage.co2'), `${nb(r.co2_kg_an, 0)} kg CO₂/an`)] : []),
            ...(present(r.lcoe_par_kwh)
              ? [
                  ligneApercu(
                    'lcoe',
                    t('partage.lcoe'),
                    `${argent(r.lcoe_par_kwh)}/kWh`,
                    parts
                      ? t('partage.lcoe_parts', {
                          capex: pc(r.part_capex, 0),
                          opex: pc(r.part_opex, 0),
                          carburant: pc(r.part_carburant, 0),
                          remplacement: pc(r.part_remplacement, 0),
                        })
                      : '',
                  ),
                ]
              : []),
          ],
        }
      : { cle: 'resultats', titre: t('partage.partie_resultats'), paragraphe: t('partage.resultats_aucun_minireseau') };
    return [
      { cle: 'lieu', titre: t('partage.partie_lieu'), lignes: lignesLieu(t, f, nomSousPrefecture) },
      { cle: 'ressource', titre: t('partage.partie_ressource'), lignes: lignesRessource(t, f) },
      {
        cle: 'champ',
        titre: t('partage.partie_champ'),
        lignes: [
          ligneApercu(
            'pr',
            t('partage.pr'),
            pc(ch.pr, 0),
            t(ch.convention_pr === 'tout_compris' ? 'partage.pr_tout_compris' : 'partage.pr_hors_corrections'),
          ),
          ligneApercu('inclinaison', t('partage.inclinaison'), `${nb(ch.inclinaison_deg, 0)}°`),
          ligneApercu(
            'plan',
            t('partage.plan'),
            ch.plan_actif ? t('partage.plan_oui', { orientation: nb(ch.orientation_deg, 0) }) : t('partage.plan_non'),
          ),
          ligneApercu('albedo', t('partage.albedo'), nb(ch.albedo, 2)),
          ligneApercu('degradation', t('partage.degradation'), pc(ch.degradation_annuelle, 1)),
        ],
      },
      {
        cle: 'charge',
        titre: t('partage.partie_charge'),
        lignes: [
          ...(postes.length ? postes : [ligneApercu('aucun', t('partage.postes_aucun'), '')]),
          ligneApercu('mensuels', t('partage.facteurs_mensuels'), etendue(charge.facteurs_mensuels, '')),
          ligneApercu(
            'croissance',
            t('partage.croissance'),
            etendue(croissance, '×'),
            t('partage.croissance_annees', { count: croissance.length }),
          ),
        ],
      },
      {
        cle: 'stockage',
        titre: t('partage.partie_stockage'),
        lignes: [
          ligneApercu('etac', t('partage.eta_charge'), pc(st.eta_charge, 0)),
          ligneApercu('etad', t('partage.eta_decharge'), pc(st.eta_decharge, 0)),
          ligneApercu('dod', t('partage.profondeur'), pc(st.profondeur_decharge, 0)),
          ligneApercu('vieil', t('partage.vieillissement'), pc(st.vieillissement_annuel, 1)),
          ...(present(st.puissance_charge_max_kw)
            ? [ligneApercu('pc', t('partage.puissance_charge'), `${nb(st.puissance_charge_max_kw, 1)} kW`)]
            : []),
          ...(present(st.puissance_decharge_max_kw)
            ? [ligneApercu('pd', t('partage.puissance_decharge'), `${nb(st.puissance_decharge_max_kw, 1)} kW`)]
            : []),
        ],
      },
      {
        cle: 'groupe',
        titre: t('partage.partie_groupe'),
        lignes: g
          ? [
              ligneApercu('puissance', t('partage.puissance'), present(g.puissance_kw) ? `${nb(g.puissance_kw, 1)} kW` : '-'),
              ligneApercu('min', t('partage.charge_minimale'), pc(g.charge_minimale, 0)),
              ligneApercu('dispo', t('partage.disponibilite'), pc(g.disponibilite, 0)),
              ...(present(g.conso_demi_charge_lh)
                ? [ligneApercu('demi', t('partage.conso_demi'), `${nb(g.conso_demi_charge_lh, 1)} L/h`)]
                : []),
              ...(present(g.conso_pleine_charge_lh)
                ? [ligneApercu('pleine', t('partage.conso_pleine'), `${nb(g.conso_pleine_charge_lh, 1)} L/h`)]
                : []),
              ...(present(g.prix_litre_carburant) ? [ligneApercu('litre', t('partage.prix_litre'), argent(g.prix_litre_carburant))] : []),
              ...(present(g.facteur_emission_kg_par_l)
                ? [ligneApercu('emission', t('partage.facteur_emission'), `${nb(g.facteur_emission_kg_par_l, 2)} kg/L`)]
                : []),
            ]
          : [ligneApercu('aucun', t('partage.groupe_aucun'), '')],
      },
      {
        cle: 'dimensionnement',
        titre: t('partage.partie_dimensionnement'),
        lignes: [
          ligneApercu('horizon', t('partage.horizon'), t('partage.horizon_annees', { count: num(dim.horizon_annees) })),
          ligneApercu('cible', t('partage.cible_lpsp'), pc(dim.cible_lpsp, 1)),
          ...(present(dim.cible_lpsp_puissance)
            ? [ligneApercu('ciblep', t('partage.cible_lpsp_puissance'), pc(dim.cible_lpsp_puissance, 1))]
            : []),
          ligneApercu('gchamp', t('partage.grille_champ'), plage(dim.grille_champ, 'kWc')),
          ligneApercu('gstock', t('partage.grille_stockage'), plage(dim.grille_stockage, 'kWh')),
        ],
      },
      {
        cle: 'economie',
        titre: t('partage.partie_economie'),
        lignes: [
          ligneApercu('kwc', t('partage.cout_par_kwc'), argent(prix.cout_par_kwc)),
          ligneApercu('kwh', t('partage.cout_par_kwh_utile'), argent(prix.cout_par_kwh_utile)),
          ...(present(prix.taux_actualisation) ? [ligneApercu('taux', t('partage.taux_actualisation'), pc(prix.taux_actualisation, 1))] : []),
          ...(present(prix.opex_annuel) ? [ligneApercu('opex', t('partage.opex'), `${argent(prix.opex_annuel)}/an`)] : []),
          ...(present(prix.capex_complement) ? [ligneApercu('capex', t('partage.capex_complement'), argent(prix.capex_complement))] : []),
          ...(present(prix.annee_remplacement_stockage)
            ? [
                ligneApercu(
                  'remplacement',
                  t('partage.remplacement'),
                  t('partage.remplacement_annee', { annee: nb(prix.annee_remplacement_stockage, 0) }),
                ),
              ]
            : []),
        ],
      },
      resultats,
      { cle: 'logiciel', titre: t('partage.partie_logiciel'), lignes: lignesLogiciel(t, f) },
    ];
  };
  return (
    <CadreApercu
      ouverte={ouverte}
      onFermer={onFermer}
      confidentielle={confidentielle}
      largeur="min(760px, 92vw)"
      jamais={t('partage.jamais_minireseau')}
      sections={sections}
    />
  );
}
