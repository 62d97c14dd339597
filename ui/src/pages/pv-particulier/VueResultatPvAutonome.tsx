// Le résultat mois par mois de l'installation autonome : l'installation,
// la couverture des besoins, l'économie et la production face au besoin.
import { SectionSaisie } from '../../etude/formulaire';
import type { EvaluationPvAutonome } from '../../etude/pv/projection';
import { DefinitionsPv, TableauPv } from '../../etude/pv/TableauPv';
import { FigureCoeur } from '../../kit/figures';
import { useTraduction } from '../../texte/catalogue';
import { formaterAvecUnite, formaterNombre, formaterPourcent } from '../../texte/format';

export function VueResultatPvAutonome({
  evaluation,
  moduleWc,
  joursAutonomie,
  monnaie,
  revision,
}: {
  evaluation: EvaluationPvAutonome;
  moduleWc: number;
  joursAutonomie: number;
  monnaie: string;
  revision: number;
}) {
  const t = useTraduction('pv');
  const r = evaluation.dimensionnement;
  const y = evaluation.synthese;
  if (!r || !y) return null;
  const mois = t('mois_noms').split('|');
  const nomsMois = (liste: number[]) => liste.map((m) => mois[m] ?? String(m + 1)).join(', ');
  const serre = r.parMois[y.moisSerre];
  const dimensionnant = r.moisDefavorable;
  const noteDimensionnant = t('res_mois_dimensionnant_note', { hse: formaterNombre(r.hseDimensionnementKwhM2J, 2) });
  const noteSerre =
    (y.margeMoisSerre >= 0
      ? t('res_mois_juste_marge', { marge: formaterPourcent(y.margeMoisSerre, 0) })
      : t('res_mois_juste_manque', { manque: formaterPourcent(-y.margeMoisSerre, 0) })) +
    (dimensionnant === serre?.mois ? ` ${noteDimensionnant}` : '');
  const deficit = y.moisDeficit;
  const couverture = [
    { cle: 'conso', champs: [t('res_consommation'), formaterAvecUnite(y.consommationAnnuelleKwh, 'kWh/an', 0), ''] as const },
    { cle: 'prod', champs: [t('resultat_production'), formaterAvecUnite(r.productibleAnnuelKwh, 'kWh/an', 0), ''] as const },
    {
      cle: 'taux',
      champs: [
        t('resultat_autonomie'),
        formaterPourcent(r.tauxAutonomie, 0),
        deficit.length === 0
          ? t('res_autonomie_pleine')
          : t('res_autonomie_deficit', { count: deficit.length, mois: nomsMois(deficit) }),
      ] as const,
    },
    { cle: 'serre', champs: [t('res_mois_juste'), mois[y.moisSerre] ?? '', noteSerre] as const },
    ...(dimensionnant !== null && dimensionnant !== serre?.mois
      ? [{ cle: 'dim', champs: [t('resultat_mois_defavorable'), mois[dimensionnant] ?? '', noteDimensionnant] as const }]
      : []),
    { cle: 'surplus', champs: [t('res_surplus'), formaterAvecUnite(y.surplusKwh, 'kWh/an', 0), t('res_surplus_note')] as const },
  ];
  const eco = r.economie;
  const signe = (x: number) => (x < 0 ? '\u2212' : '+') + formaterNombre(Math.abs(x), 0);
  return (
    <div className="flex flex-col">
      <SectionSaisie titre={t('res_installation_titre')}>
        <DefinitionsPv
          lignes={[
            {
              cle: 'champ',
              champs: [t('resultat_champ'), formaterAvecUnite(r.puissanceChampKwc, 'kWc', 2), t('res_panneaux_note', { n: r.nombreModules, wc: formaterNombre(moduleWc, 0) })],
            },
            {
              cle: 'batterie',
              champs: [
                t('resultat_batterie'),
                formaterAvecUnite(r.capaciteBatterieKwh, 'kWh', 1),
                t('res_batterie_note', { count: joursAutonomie, jours: formaterNombre(joursAutonomie, 1) }),
              ],
            },
            { cle: 'onduleur', champs: [t('resultat_onduleur'), formaterAvecUnite(r.puissanceOnduleurKw, 'kW', 2), t('res_onduleur_note')] },
          ]}
        />
      </SectionSaisie>
      <SectionSaisie titre={t('res_couverture_titre')}>
        <DefinitionsPv lignes={couverture.map((l) => ({ cle: l.cle, champs: [...l.champs] }))} />
      </SectionSaisie>
      {eco && (
        <SectionSaisie titre={t('resultat_economie')}>
          <DefinitionsPv
            lignes={[
              { cle: 'cout', champs: [t('resultat_cout'), formaterAvecUnite(eco.coutInstallationUsd, monnaie, 0), ''] },
              {
                cle: 'economies',
                champs: [t('resultat_economies'), formaterAvecUnite(eco.economiesAnnuellesUsd, `${monnaie}/an`, 0), t('res_economies_note')],
              },
              {
                cle: 'retour',
                champs: [
                  t('resultat_retour'),
                  eco.tempsRetourAns === null || !Number.isFinite(eco.tempsRetourAns) ? '-' : t('ans', { n: formaterNombre(eco.tempsRetourAns, 1) }),
                  '',
                ],
              },
            ]}
          />
        </SectionSaisie>
      )}
      <SectionSaisie titre={t('res_mois_titre')} aide={t('res_mois_aide')}>
        <FigureCoeur source={{ type: 'pv', nom: 'mois', version: String(revision) }} />
        <TableauPv
          colonnes={[t('res_col_mois'), t('res_col_production'), t('res_col_besoin'), t('res_col_ecart'), t('res_col_couverture')]}
          lignes={r.parMois.map((m) => {
            const ecart = m.productionKwh - m.besoinPvKwh;
            return {
              cle: String(m.mois),
              cellules: [
                mois[m.mois],
                formaterNombre(m.productionKwh, 0),
                formaterNombre(m.besoinPvKwh, 0),
                { contenu: signe(ecart), classe: ecart < 0 ? 'text-destructive' : '' },
                { contenu: formaterPourcent(m.couverture, 0), classe: m.couverture < 1 ? 'text-destructive' : '' },
              ],
            };
          })}
        />
        <p className="m-0 text-legende text-muted-foreground">{t('res_mois_note')}</p>
      </SectionSaisie>
    </div>
  );
}
