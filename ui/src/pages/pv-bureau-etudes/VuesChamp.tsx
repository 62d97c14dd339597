// Les deux vues de résultat du champ PV : la configuration (strings,
// vérifications, rendement, pertes, production mensuelle) et la
// nomenclature (matériel, câbles, protections, structure).
import { SectionSaisie } from '../../etude/formulaire';
import type {
  ConceptionStrings,
  EvaluationPvChamp,
  ModulePv,
  NomenclatureResultat,
  OnduleurPv,
  Verification,
} from '../../etude/pv/projection';
import { DefinitionsPv, TableauPv, type LigneDefinitionPv } from '../../etude/pv/TableauPv';
import { FigureCoeur } from '../../kit/figures';
import { useTraduction } from '../../texte/catalogue';
import { formaterAvecUnite, formaterNombre, formaterPourcent, virguleDecimale } from '../../texte/format';

/** Une puissance en kW : sans décimale quand elle est entière, une sinon. */
export function texteKw(x: number): string {
  return formaterNombre(x, Number.isInteger(x) ? 0 : 1);
}

// Unité et décimales de chaque vérification.
const formatsVerifications: Record<string, { unite: string; decimales: number }> = {
  tension_froid: { unite: 'V', decimales: 1 },
  mppt_bas_chaud: { unite: 'V', decimales: 1 },
  mppt_haut_froid: { unite: 'V', decimales: 1 },
  courant_mppt: { unite: 'A', decimales: 1 },
  ratio_dc_ac: { unite: '', decimales: 2 },
  cible_atteinte: { unite: 'kWc', decimales: 1 },
};

function texteVerifie(v: number | null, cle: string): string {
  if (v === null) return '-';
  const f = formatsVerifications[cle] ?? { unite: '', decimales: 1 };
  return f.unite === '' ? formaterNombre(v, f.decimales) : formaterAvecUnite(v, f.unite, f.decimales);
}

/** Les définitions de la configuration, partagées par l'étape « Onduleur » et le résultat. */
export function DefinitionsConfiguration({
  c,
  module,
  onduleur,
  kWcCible,
  tMinC,
  complet,
}: {
  c: ConceptionStrings;
  module: ModulePv;
  onduleur: OnduleurPv;
  kWcCible: number;
  tMinC: number;
  complet: boolean;
}) {
  const t = useTraduction('pv');
  const lignes: LigneDefinitionPv[] = [
    {
      cle: 'fenetre',
      champs: [
        t('be_res_fenetre'),
        t('be_res_fenetre_val', { min: c.modulesParStringMin, max: c.modulesParStringMax }),
        t('be_res_fenetre_note', { froid: formaterNombre(tMinC, 0), chaud: formaterNombre(c.tCellMaxC, 0) }),
      ],
    },
    { cle: 'mps', champs: [t('be_res_mps'), String(c.modulesParString), ''] },
    { cle: 'strings', champs: [t('be_res_strings'), String(c.nombreStrings), ''] },
    {
      cle: 'spm',
      champs: [t('be_res_spm'), String(c.stringsParMppt), t('be_res_spm_note', { count: onduleur.nombreMppt })],
    },
    {
      cle: 'onduleurs',
      champs: [t('be_res_onduleurs'), String(c.nombreOnduleurs), t('be_res_onduleurs_note', { kw: texteKw(onduleur.puissanceAcNomW / 1000) })],
    },
  ];
  if (complet)
    lignes.push(
      { cle: 'modules', champs: [t('be_res_modules'), String(c.nombreModules), t('be_res_modules_note', { wc: formaterNombre(module.puissanceCreteW, 0) })] },
      { cle: 'pdc', champs: [t('be_res_pdc'), formaterAvecUnite(c.puissanceDcKwc, 'kWc', 1), t('be_res_pdc_note', { cible: texteKw(kWcCible) })] },
      { cle: 'ratio', champs: [t('be_res_ratio'), c.ratioDcAc === null ? '-' : formaterNombre(c.ratioDcAc, 2), t('be_res_ratio_note')] },
    );
  return <DefinitionsPv lignes={lignes} />;
}

export function TexteIncompatible() {
  const t = useTraduction('pv');
  return (
    <p className="m-0 text-note text-destructive" role="alert">
      {t('be_res_incompatible')}
    </p>
  );
}

export function VueConfigurationPvChamp({
  evaluation,
  module,
  onduleur,
  kWcCible,
  revision,
}: {
  evaluation: EvaluationPvChamp;
  module: ModulePv;
  onduleur: OnduleurPv;
  kWcCible: number;
  revision: number;
}) {
  const t = useTraduction('pv');
  const c = evaluation.conception;
  const v = evaluation.valeurs;
  const pertes = evaluation.pertes;
  const r = evaluation.rendement;
  const mois = t('mois_noms').split('|');
  const conclusion = (x: Verification) =>
    x.respecte ? t('be_verif_conforme') : { contenu: t('be_verif_non_conforme'), classe: 'text-destructive font-medium' };
  return (
    <div className="flex flex-col">
      <SectionSaisie titre={t('be_res_config')}>
        {c && c.fenetreValide ? (
          <DefinitionsConfiguration c={c} module={module} onduleur={onduleur} kWcCible={kWcCible} tMinC={v.tMinC} complet />
        ) : (
          <TexteIncompatible />
        )}
      </SectionSaisie>
      {c && (
        <SectionSaisie titre={t('be_res_verif')} aide={t('be_res_verif_aide')}>
          <TableauPv
            colonnes={[t('be_col_verif'), t('be_col_valeur'), t('be_col_limite'), t('be_col_marge'), t('be_col_conclusion')]}
            lignes={c.verifications.map((x) => ({
              cle: x.cle,
              cellules: [
                t(`be_verif_${x.cle}`),
                texteVerifie(x.valeur, x.cle),
                texteVerifie(x.limite, x.cle),
                { contenu: x.marge === null ? '-' : formaterPourcent(x.marge, 0), classe: x.respecte ? '' : 'text-destructive' },
                conclusion(x),
              ],
            }))}
          />
        </SectionSaisie>
      )}
      {c && r && (
        <>
          <SectionSaisie titre={t('be_res_rendement')}>
            <DefinitionsPv
              lignes={[
                {
                  cle: 'hse',
                  champs: [
                    t('be_res_hse'),
                    formaterAvecUnite(v.hseMoyenne, 'kWh/m²/j', 2),
                    r.productionMensuelleKwh ? t('be_res_hse_point') : t('be_res_hse_saisie'),
                  ],
                },
                { cle: 'pr', champs: [t('be_pr_reel'), formaterNombre(pertes.prReel, 3), t('be_res_pr_note')] },
                { cle: 'prod', champs: [t('be_production'), formaterAvecUnite(pertes.productibleAnnuelKwh ?? 0, 'kWh/an', 0), ''] },
                {
                  cle: 'specifique',
                  champs: [t('be_res_specifique'), formaterAvecUnite(r.productibleSpecifiqueKwhKwc, 'kWh/kWc/an', 0), t('be_res_specifique_note')],
                },
              ]}
            />
          </SectionSaisie>
          <SectionSaisie titre={t('be_res_pertes_titre')} aide={t('be_res_pertes_aide')}>
            <TableauPv
              colonnes={[t('be_col_poste'), t('be_col_perte'), t('be_col_facteur'), t('be_col_apres')]}
              lignes={[
                { cle: 'sans', cellules: [t('be_res_sans_pertes'), '', '', formaterNombre(r.productionSansPertesKwh, 0)] },
                ...pertes.detail.map((d, i) => ({
                  cle: d.cle,
                  cellules: [
                    t(`be_perte_${d.cle}`),
                    formaterPourcent(d.fraction, 1),
                    formaterNombre(d.facteur, 3),
                    formaterNombre(r.cascade[i]?.apresKwh ?? 0, 0),
                  ],
                })),
              ]}
            />
          </SectionSaisie>
          <SectionSaisie titre={t('be_res_mois_titre')}>
            {r.productionMensuelleKwh && v.hseParMoisPlan ? (
              <>
                <FigureCoeur source={{ type: 'pv', nom: 'champMois', version: String(revision) }} />
                <TableauPv
                  colonnes={[t('res_col_mois'), t('be_col_hse_plan'), t('res_col_production')]}
                  lignes={r.productionMensuelleKwh.map((x, m) => ({
                    cle: String(m),
                    cellules: [mois[m], formaterNombre(v.hseParMoisPlan![m] ?? 0, 2), formaterNombre(x, 0)],
                  }))}
                />
                <p className="m-0 text-legende text-muted-foreground">{t('be_res_mois_note')}</p>
              </>
            ) : (
              <p className="m-0 text-note text-muted-foreground">{t('be_res_mois_absent')}</p>
            )}
          </SectionSaisie>
        </>
      )}
    </div>
  );
}

const clesCables: Record<string, string> = { string_dc: 'be_nomen_cable_string', principal_dc: 'be_nomen_cable_principal', ac: 'be_nomen_cable_ac' };
const clesStructure: Record<string, string> = { rail: 'be_nomen_rail', pince_milieu: 'be_nomen_pince_milieu', pince_extremite: 'be_nomen_pince_extremite' };

export function VueNomenclaturePvChamp({ nomen }: { nomen: NomenclatureResultat }) {
  const t = useTraduction('pv');
  const m = nomen.materielPrincipal;
  const avecVerdict = nomen.protections.some((p) => p.conforme !== undefined);
  const motifs = nomen.protections.filter((p) => p.motif);
  return (
    <div className="flex flex-col">
      <SectionSaisie titre={t('be_nomen_materiel')}>
        <DefinitionsPv
          lignes={[
            {
              cle: 'modules',
              champs: [
                t('be_nomen_modules'),
                String(m.modules.quantite),
                t('be_nomen_modules_note', { wc: formaterNombre(m.modules.puissanceCreteW, 0), strings: m.modules.nombreStrings, mps: m.modules.modulesParString }),
              ],
            },
            {
              cle: 'onduleurs',
              champs: [t('be_res_onduleurs'), String(m.onduleurs.quantite), t('be_res_onduleurs_note', { kw: texteKw(m.onduleurs.puissanceAcNomW / 1000) })],
            },
          ]}
        />
      </SectionSaisie>
      <SectionSaisie titre={t('be_nomen_cables')} aide={t('be_nomen_cables_aide')}>
        <TableauPv
          colonnes={[t('be_col_liaison'), t('be_col_section'), t('be_col_courant'), t('be_col_longueur'), t('be_col_chute'), t('be_col_contrainte')]}
          lignes={nomen.cables.map((c) => ({
            cle: c.cle,
            cellules: [
              t(clesCables[c.cle] ?? c.cle),
              formaterNombre(c.sectionMm2, Number.isInteger(c.sectionMm2) ? 0 : 1),
              formaterNombre(c.courantConceptionA, 1),
              formaterNombre(c.longueurM, 0),
              formaterNombre(c.chuteReellePct, 2),
              c.contrainte === 'chute' ? t('be_nomen_par_chute') : t('be_nomen_par_ampacite'),
            ],
          }))}
        />
      </SectionSaisie>
      <SectionSaisie titre={t('be_nomen_protections')} aide={t('be_nomen_protections_aide')}>
        <TableauPv
          colonnes={[t('be_col_protection'), t('be_col_quantite'), t('be_col_calibre'), ...(avecVerdict ? [t('be_col_verdict')] : [])]}
          lignes={nomen.protections.map((p) => ({
            cle: p.cle,
            cellules: [
              t(`be_nomen_${p.cle}`),
              String(p.quantite),
              virguleDecimale(p.calibre),
              ...(avecVerdict
                ? [
                    p.conforme === undefined
                      ? ''
                      : p.conforme
                        ? t('be_verif_conforme')
                        : { contenu: t('be_verif_non_conforme'), classe: 'text-destructive' },
                  ]
                : []),
            ],
          }))}
        />
        {motifs.map((p) => (
          <p key={p.cle} className={`m-0 text-note ${p.conforme === false ? 'text-destructive' : 'text-muted-foreground'}`}>
            {t('be_nomen_motif', { protection: t(`be_nomen_${p.cle}`), motif: virguleDecimale(p.motif ?? '') })}
          </p>
        ))}
      </SectionSaisie>
      <SectionSaisie titre={t('be_nomen_structure')} aide={t('be_nomen_structure_aide')}>
        <DefinitionsPv
          lignes={nomen.structure.map((s) => ({
            cle: s.cle,
            champs: [t(clesStructure[s.cle] ?? s.cle), s.unite === 'u' ? formaterNombre(s.quantite, 0) : formaterAvecUnite(s.quantite, s.unite, 1), ''],
          }))}
        />
      </SectionSaisie>
    </div>
  );
}
