// Ce que donne la simulation heure par heure, lu par le cœur quand elle a
// fini : bilan de la période, batterie, heures sans courant année par année,
// carte de l'énergie non servie, semaine la plus difficile.
import { SectionSaisie } from '../../etude/formulaire';
import type { DateReleve, LectureSimulation } from '../../etude/pv/projection';
import { DefinitionsPv, type LigneDefinitionPv } from '../../etude/pv/TableauPv';
import { FigureCoeur } from '../../kit/figures';
import { useTraduction } from '../../texte/catalogue';
import { decimalesAdaptees, formaterAvecUnite, formaterNombre, formaterPourcent } from '../../texte/format';

/** Un compte : sans décimale à partir de 10, sinon avec les décimales adaptées. */
function compte(x: number): string {
  return formaterNombre(x, x >= 10 ? 0 : decimalesAdaptees(x));
}

export function VueSimulationPvAutonome({ lecture, numero }: { lecture: LectureSimulation; numero: number }) {
  const t = useTraduction('pv');
  const mois = t('mois_noms').split('|');
  const texteDate = (d: DateReleve) =>
    `${d.jour} ${mois[d.mois - 1] ?? String(d.mois)}${d.annee !== null ? ` ${d.annee}` : ''}`;
  const l = lecture;
  const lignes: LigneDefinitionPv[] = [
    {
      cle: 'periode',
      champs: [
        t('sim_periode'),
        t('sim_periode_val', { debut: l.periode.debut, fin: l.periode.fin }),
        t('sim_periode_note', { n: formaterNombre(l.annees, 0) }),
      ],
    },
    {
      cle: 'servie',
      champs: [t('sim_servie'), formaterPourcent(l.servie, 1), t('sim_servie_note', { taux: formaterPourcent(l.tauxMensuel, 0) })],
    },
    {
      cle: 'non-servie',
      champs: [
        t('sim_non_servie'),
        formaterAvecUnite(l.nonServieKwhAn, 'kWh/an', l.nonServieKwhAn >= 10 ? 0 : decimalesAdaptees(l.nonServieKwhAn)),
        t('sim_non_servie_note', { part: l.lpspTexte }),
      ],
    },
    {
      cle: 'heures',
      champs:
        l.lpsp === 0
          ? [t('sim_heures'), '0\u00a0h', t('sim_aucune_coupure')]
          : [
              t('sim_heures'),
              t('sim_heures_val', { h: compte(l.heuresAn) }),
              l.coupuresAn >= 1 ? t('sim_heures_note', { count: l.coupuresAn, n: compte(l.coupuresAn) }) : '',
            ],
    },
  ];
  if (l.plusLongue)
    lignes.push({
      cle: 'longue',
      champs: [
        t('sim_plus_longue'),
        `${formaterNombre(l.plusLongue.heures, 0)} h`,
        t('sim_plus_longue_note', { date: texteDate(l.plusLongue.debut), heure: l.plusLongue.debut.heure }),
      ],
    });
  if (l.pire)
    lignes.push({
      cle: 'pire',
      champs: [
        t('sim_pire'),
        String(l.pire.annee ?? ''),
        t('sim_pire_note', { h: formaterNombre(l.pire.heuresCoupure, 0), part: l.pire.lpspTexte }),
      ],
    });
  const b = l.batterie;
  return (
    <div className="flex flex-col">
      <SectionSaisie titre={t('sim_bilan_titre')} aide={`${t('sim_aide')} ${t('sim_bilan_aide')}`}>
        <DefinitionsPv lignes={lignes} />
      </SectionSaisie>
      {b && (
        <SectionSaisie titre={t('sim_batterie_titre')}>
          <DefinitionsPv
            lignes={[
              {
                cle: 'utile',
                champs: [
                  t('sim_capacite_utile'),
                  formaterAvecUnite(b.capaciteUtileKwh, 'kWh', 1),
                  t('sim_capacite_utile_note', {
                    nominale: formaterNombre(b.capaciteNominaleKwh, 1),
                    dod: formaterPourcent(b.profondeurDecharge, 0),
                  }),
                ],
              },
              { cle: 'vide', champs: [t('sim_jours_vide'), t('sim_jours_vide_val', { n: compte(b.joursVideAn) }), t('sim_jours_vide_note')] },
              { cle: 'moyen', champs: [t('sim_etat_moyen'), formaterPourcent(b.etatChargeMoyen, 0), ''] },
              { cle: 'perdue', champs: [t('sim_perdue'), formaterAvecUnite(b.ecretageKwhAn, 'kWh/an', 0), t('sim_perdue_note')] },
            ]}
          />
        </SectionSaisie>
      )}
      {l.parAnnee.length > 1 && (
        <SectionSaisie titre={t('sim_annees_titre')}>
          <FigureCoeur source={{ type: 'pv', nom: 'annees', version: String(numero) }} />
        </SectionSaisie>
      )}
      {l.carte && (
        <SectionSaisie titre={t('sim_carte_titre')} aide={t('sim_carte_aide')}>
          <FigureCoeur source={{ type: 'pv', nom: 'carte', version: String(numero) }} initiale={560} />
        </SectionSaisie>
      )}
      {l.semaine && (
        <SectionSaisie titre={t('sim_semaine_titre')} aide={t('sim_semaine_aide')}>
          <FigureCoeur source={{ type: 'pv', nom: 'semaine', version: String(numero) }} initiale={760} />
        </SectionSaisie>
      )}
    </div>
  );
}
