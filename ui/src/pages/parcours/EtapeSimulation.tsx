// Étapes du dimensionnement (grille balayée, cible, état du calcul) et des
// coûts (investissement, coût actualisé de l'énergie). Les valeurs montrées
// viennent de la projection : la vue n'en calcule aucune.
import { TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import {
  CelluleNombre,
  ChampNombre,
  ChampNombreNullable,
  ChampNombreOptionnel,
  ChampSortie,
  GroupeCellules,
  SectionRepliable,
  SectionSaisie,
  VerdictRefus,
} from '../../etude/formulaire';
import { Bouton } from '../../kit/Bouton';
import { fusionnerClasses } from '../../kit/classes';
import { formaterNombre } from '../../texte/format';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe, type Plage, type ProprietesEtape, refusTenu } from './commun';
import type { ProjectionMinireseau } from '../../pont/projections';

const axes = [
  { cle: 'champ', libelle: 'parcours.simulation_axe_champ', unite: 'parcours.simulation_unite_kwc' },
  { cle: 'stockage', libelle: 'parcours.simulation_axe_stockage', unite: 'parcours.simulation_unite_kwh' },
] as const;
const colonnes = [
  { cle: 'min', titre: 'parcours.simulation_col_de' },
  { cle: 'max', titre: 'parcours.simulation_col_a' },
  { cle: 'pas', titre: 'parcours.simulation_col_pas' },
] as const;

/** Les motifs de la porte fermée : saisies à compléter (avec leurs étapes), puis ce qui vient de l'amont. */
export function MotifsPorte({ porte }: { porte: ProjectionMinireseau['porte'] }) {
  const t = useTraduction('etudes');
  if (porte.peut) return null;
  const saisie = porte.motifs.filter((m) => m.registre === 'saisie');
  const amont = porte.motifs.filter((m) => m.registre === 'amont');
  return (
    <div className="flex flex-col gap-[0.375rem] text-note" data-motifs="">
      {saisie.length > 0 && (
        <>
          <p className="m-0 font-medium">{t('parcours.calcul_a_completer')}</p>
          <ul className="m-0 flex list-disc flex-col gap-[0.125rem] pl-[1.25rem]">
            {saisie.map((m) => (
              <li key={m.code} data-motif={m.code}>
                {t(`parcours.calcul_motif_${m.code}`)}
                {m.maillons.length > 0 && ` : ${m.maillons.map((e) => t(`parcours.etape_${e}`)).join(', ')}`}
                {/* Un champ tenu hors de ses bornes : sa phrase même, qui le nomme. */}
                {m.champs && m.champs.length > 0 && (
                  <ul className="m-0 flex list-none flex-col gap-[0.125rem] pl-0" data-champs-refuses="">
                    {m.champs.map((c) => (
                      <li key={c.chemin} data-chemin={c.chemin}>
                        {c.message}
                      </li>
                    ))}
                  </ul>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
      {amont.map((m) => (
        <p key={m.code} className="m-0" data-motif={m.code}>
          {t(`parcours.calcul_motif_${m.code}`)}
        </p>
      ))}
    </div>
  );
}

/** Les deux lignes du dernier calcul : ce qu'il a retenu, puis s'il répond encore à l'étude. */
export function ResumeDernierCalcul({ resultat }: { resultat: NonNullable<ProjectionMinireseau['resultat']> }) {
  const t = useTraduction('etudes');
  const ms = Math.round(resultat.dureeMs);
  const r = resultat.retenue;
  const frais = resultat.fraicheur === 'frais';
  return (
    <div className="flex flex-col gap-[0.125rem] text-note" data-resume-calcul="">
      <p className={fusionnerClasses('m-0 tabular-nums', !frais && 'text-muted-foreground')}>
        {r
          ? t('parcours.calcul_retenue', {
              champ: formaterNombre(r.champKwc, 0),
              stockage: formaterNombre(r.stockageKwh, 0),
              lpsp: formaterNombre(r.lpspVecu, 3),
              ms,
            })
          : t('parcours.calcul_aucune_config', { ms })}
      </p>
      <p className={fusionnerClasses('m-0', frais ? 'text-muted-foreground' : 'text-foreground')}>
        {t(`parcours.calcul_fraicheur_${resultat.fraicheur}`)}
      </p>
    </div>
  );
}

export function EtapeSimulation({ p, ip }: ProprietesEtape) {
  const t = useTraduction('etudes');
  const e = etudeDe(p);
  const auto = e.grille.auto ?? false;
  const ecran = p.ecrans.simulation;
  const verdicts = p.verdicts.simulation ?? {};
  const kwc = t('parcours.simulation_unite_kwc');
  // Le refus ne se montre que pour l'étude même qui l'a reçu : le cœur l'efface à toute modification.
  const refus = p.calcul.refus;
  return (
    <div className="max-w-[860px]" data-etape="simulation">
      <SectionSaisie
        titre={t('parcours.simulation_grille_titre')}
        aide={t('parcours.simulation_grille_aide') + (auto ? ` ${t('parcours.simulation_grille_auto_detail')}` : '')}
      >
        <label className="flex items-center gap-[0.5rem] text-note">
          <input type="checkbox" className="size-[14px] accent-primary" checked={auto}
            onChange={(ev) => ip.modifier('grille.auto', ev.target.checked)} data-champ="grille.auto" />
          {t('parcours.simulation_grille_auto')}
        </label>
        <GroupeCellules>
          <table className="self-start border-collapse text-note">
            <thead>
              <tr className="text-left text-muted-foreground">
                <th className="pr-[0.75rem] font-normal" />
                {colonnes.map((c) => (
                  <th key={c.cle} className="px-[0.25rem] pb-[0.25rem] font-normal">
                    {t(c.titre)}
                  </th>
                ))}
                <th />
              </tr>
            </thead>
            <tbody>
              {axes.map((a) => {
                const plage: Plage = e.grille[a.cle];
                return (
                  <tr key={a.cle}>
                    <td className="py-[0.25rem] pr-[0.75rem]">{t(a.libelle)}</td>
                    {colonnes.map((c) => (
                      <td key={c.cle} className="px-[0.25rem] py-[0.25rem]">
                        <CelluleNombre
                          // Reconstruite à chaque valeur : celles qu'écrit la grille automatique se montrent aussitôt.
                          key={String(plage[c.cle])}
                          valeur={plage[c.cle]}
                          libelle={`${t(a.libelle)}, ${t(c.titre)}`}
                          decimales={0}
                          refus={refusTenu(p, `grille.${a.cle}.${c.cle}`)}
                          onCommit={(v) => ip.intention('modifierAxe', { axe: a.cle, [c.cle]: v })}
                        />
                      </td>
                    ))}
                    <td className="pl-[0.375rem] text-muted-foreground">{t(a.unite)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </GroupeCellules>
        {ecran.bornesNonAtteintes.map((b) => {
          const a = axes.find((x) => x.cle === b.axe)!;
          return (
            <p key={b.axe} className="m-0 text-note text-muted-foreground" data-borne-non-atteinte={b.axe}>
              {t('parcours.simulation_borne_non_atteinte', {
                axe: t(a.libelle).toLowerCase(),
                dernier: formaterNombre(b.dernier, 0),
                unite: t(a.unite),
              })}
            </p>
          );
        })}
        <ChampSortie libelle={t('parcours.simulation_equilibre')} detail={t('parcours.simulation_equilibre_detail')}
          texte={ecran.equilibreKwc === null ? '—' : formaterNombre(ecran.equilibreKwc, 0)} unite={kwc} />
        <ChampSortie libelle={t('parcours.simulation_journee')} detail={t('parcours.simulation_journee_detail')}
          texte={ecran.journeeKwh === null ? '—' : formaterNombre(ecran.journeeKwh, 0)} unite="kWh" />
        <ChampSortie
          libelle={t('parcours.simulation_nb_configurations')}
          texte={formaterNombre(ecran.configurations.total, 0)}
          unite={t('parcours.simulation_produit', { champ: ecran.configurations.champ, stockage: ecran.configurations.stockage })}
        />
        {ecran.alertes.length > 0 && (
          <div role="alert" className="flex gap-[0.5rem] rounded-md border border-vigilance/50 bg-vigilance/10 px-[0.75rem] py-[0.5rem] text-note">
            <TriangleAlert aria-hidden strokeWidth={1.75} className="mt-[2px] size-[0.875rem] shrink-0 text-vigilance" />
            <div className="flex flex-col gap-[0.375rem]">
              {ecran.alertes.map((al) => (
                <p key={al.cle} className="m-0">
                  {t(`parcours.simulation_alerte_${al.cle}`, { borne: formaterNombre(al.borne, 0), besoin: formaterNombre(al.besoin, 0) })}
                </p>
              ))}
              <div>
                <Bouton taille="compacte" onClick={() => ip.modifier('grille.auto', true)}>
                  {t('parcours.simulation_grille_adapter')}
                </Bouton>
              </div>
            </div>
          </div>
        )}
        <VerdictRefus verdict={verdicts.grille ?? null} />
      </SectionSaisie>
      <SectionSaisie titre={t('parcours.simulation_cible_titre')} aide={t('parcours.simulation_cible_aide')}>
        <ChampNombre libelle={t('parcours.simulation_lpsp')} aide={t('parcours.simulation_lpsp_aide')} decimales={3}
          valeur={e.cible.lpsp} refus={refusTenu(p, 'cible.lpsp')} onCommit={(v) => ip.modifier('cible.lpsp', v)} />
        <SectionRepliable titre={t('parcours.simulation_avance')}>
          <ChampNombreOptionnel libelle={t('parcours.simulation_lpsp_puissance')} aide={t('parcours.simulation_lpsp_puissance_aide')}
            decimales={3} valeur={e.cible.lpspPuissance} refus={refusTenu(p, 'cible.lpspPuissance')} onCommit={(v) => ip.modifier('cible.lpspPuissance', v)} />
        </SectionRepliable>
        <VerdictRefus verdict={verdicts.cible ?? null} />
      </SectionSaisie>
      <SectionSaisie titre={t('parcours.calcul_etat_titre')}>
        <div className="flex flex-col gap-[0.625rem]" data-etat-calcul="">
          <MotifsPorte porte={p.porte} />
          {refus ? (
            <VerdictRefus verdict={{ faute: refus }} />
          ) : p.resultat ? (
            <ResumeDernierCalcul resultat={p.resultat} />
          ) : p.porte.peut ? (
            <p className="m-0 text-note">{t('parcours.calcul_pret')}</p>
          ) : null}
        </div>
      </SectionSaisie>
    </div>
  );
}

const montant = (v: number | null) => (v === null ? '—' : formaterNombre(v, 0));

function BoiteMontant({ children }: { children: ReactNode }) {
  return (
    <output className="flex h-[28px] min-w-[112px] items-center justify-end rounded-[5px] bg-secondary px-[8px] text-[13px] tabular-nums">
      {children}
    </output>
  );
}

export function EtapeCouts({ p, ip }: ProprietesEtape) {
  const t = useTraduction('etudes');
  const e = etudeDe(p);
  const c = p.ecrans.couts;
  const m = e.monnaie;
  const eco = e.economie;
  const economie = (membre: string) => (v: number | null) => ip.intention('modifierEconomie', { membre, valeur: v });
  const taille = (v: number | undefined, unite: string) => (v === undefined ? '—' : `${formaterNombre(v, 0)} ${unite}`);
  return (
    <div className="max-w-[860px]" data-etape="couts">
      <SectionSaisie titre={t('parcours.couts_investissement_titre')} aide={t('parcours.couts_investissement_detail')}>
        <GroupeCellules>
          <table className="w-full border-collapse text-note" data-investissement="">
            <thead>
              <tr className="border-b border-border text-left text-muted-foreground">
                <th className="py-[0.375rem] font-normal">{t('parcours.couts_col_poste')}</th>
                <th className="py-[0.375rem] font-normal">{t('parcours.couts_col_unitaire')}</th>
                <th className="py-[0.375rem] font-normal">{t('parcours.couts_col_taille')}</th>
                <th className="py-[0.375rem] text-right font-normal">{t('parcours.couts_col_montant', { monnaie: m })}</th>
              </tr>
            </thead>
            <tbody>
              <tr className="border-b border-filet">
                <td className="py-[0.375rem]">{t('parcours.simulation_axe_champ')}</td>
                <td className="py-[0.375rem]">
                  <span className="inline-flex items-center gap-[0.375rem]">
                    <CelluleNombre requise key={e.selection.coutParKwc} valeur={e.selection.coutParKwc} libelle={t('parcours.simulation_cout_kwc')}
                      decimales={0} large refus={refusTenu(p, 'selection.coutParKwc')} onCommit={(v) => ip.modifier('selection.coutParKwc', v)} />
                    <span className="text-muted-foreground">{m}/kWc</span>
                  </span>
                </td>
                <td className="py-[0.375rem] tabular-nums">{taille(c.tailles?.champKwc, 'kWc')}</td>
                <td className="py-[0.375rem] text-right"><BoiteMontant>{montant(c.montants.champ)}</BoiteMontant></td>
              </tr>
              <tr className="border-b border-filet">
                <td className="py-[0.375rem]">{t('parcours.simulation_axe_stockage')}</td>
                <td className="py-[0.375rem]">
                  <span className="inline-flex items-center gap-[0.375rem]">
                    <CelluleNombre requise key={e.selection.coutParKwhUtile} valeur={e.selection.coutParKwhUtile} libelle={t('parcours.simulation_cout_kwh')}
                      decimales={0} large refus={refusTenu(p, 'selection.coutParKwhUtile')} onCommit={(v) => ip.modifier('selection.coutParKwhUtile', v)} />
                    <span className="text-muted-foreground">{m}/kWh</span>
                  </span>
                </td>
                <td className="py-[0.375rem] tabular-nums">{taille(c.tailles?.stockageKwh, 'kWh')}</td>
                <td className="py-[0.375rem] text-right"><BoiteMontant>{montant(c.montants.stockage)}</BoiteMontant></td>
              </tr>
              <tr className="border-b border-filet">
                <td className="py-[0.375rem]">{t('parcours.couts_complement')}</td>
                <td className="py-[0.375rem]">
                  <span className="inline-flex items-center gap-[0.375rem]">
                    <CelluleNombre key={String(eco?.capexComplement ?? null)} valeur={eco?.capexComplement ?? null}
                      libelle={t('parcours.couts_complement')} decimales={0} large refus={refusTenu(p, 'economie.capexComplement')} onCommit={economie('capexComplement')} />
                    <span className="text-muted-foreground">{m}</span>
                  </span>
                </td>
                <td />
                <td className="py-[0.375rem] text-right"><BoiteMontant>{montant(c.montants.complement)}</BoiteMontant></td>
              </tr>
              <tr>
                <td colSpan={3} className="py-[0.375rem] font-semibold">{t('parcours.couts_total')}</td>
                <td className="py-[0.375rem] text-right font-semibold"><BoiteMontant>{montant(c.montants.total)}</BoiteMontant></td>
              </tr>
            </tbody>
          </table>
        </GroupeCellules>
        {!p.resultat ? (
          <p className="m-0 text-note text-muted-foreground">{t('parcours.couts_sans_resultat')}</p>
        ) : (
          p.resultat.fraicheur !== 'frais' && <p className="m-0 text-note text-muted-foreground">{t('parcours.couts_dernier_calcul')}</p>
        )}
        <SectionRepliable titre={t('parcours.simulation_avance')}>
          <ChampNombreOptionnel libelle={t('parcours.simulation_marge')} aide={t('parcours.simulation_marge_aide')} decimales={0}
            valeur={e.selection.margeCransRecommandation} refus={refusTenu(p, 'selection.margeCransRecommandation')} onCommit={(v) => ip.modifier('selection.margeCransRecommandation', v)} />
        </SectionRepliable>
        <VerdictRefus verdict={p.verdicts.couts?.selection ?? null} />
      </SectionSaisie>
      <SectionSaisie titre={t('parcours.couts_energie_titre')} aide={t('parcours.simulation_economie_aide')}
        detail={t('parcours.simulation_economie_aide_detail')}>
        <ChampNombreNullable libelle={t('parcours.simulation_taux_actualisation')} aide={t('parcours.simulation_taux_actualisation_aide')}
          decimales={3} valeur={eco?.tauxActualisation ?? null} refus={refusTenu(p, 'economie.tauxActualisation')} onCommit={economie('tauxActualisation')} />
        <ChampNombreNullable libelle={t('parcours.simulation_opex')} aide={t('parcours.simulation_opex_aide')} unite={`${m}/an`}
          decimales={0} valeur={eco?.opexAnnuel ?? null} refus={refusTenu(p, 'economie.opexAnnuel')} onCommit={economie('opexAnnuel')} />
        <ChampNombreNullable libelle={t('parcours.simulation_annee_remplacement')} aide={t('parcours.simulation_annee_remplacement_aide')}
          detail={t('parcours.simulation_annee_remplacement_aide_detail')} decimales={0}
          valeur={eco?.anneeRemplacementStockage ?? null} refus={refusTenu(p, 'economie.anneeRemplacementStockage')} onCommit={economie('anneeRemplacementStockage')} />
        <ChampSortie libelle={t('parcours.charge_annees')} texte={formaterNombre(e.horizon.annees, 0)}
          unite={t(e.horizon.annees > 1 ? 'parcours.charge_unite_annees_other' : 'parcours.charge_unite_annees_one')} />
        <ChampSortie libelle={t('parcours.couts_lcoe')} detail={t('parcours.couts_lcoe_detail')}
          texte={<span data-lcoe="">{c.lcoe?.texte ?? '—'}</span>} unite={`${m}/kWh`} />
        {c.refusLcoe && <VerdictRefus verdict={{ faute: t('parcours.resultats_lcoe_refus', { motif: c.refusLcoe }) }} />}
      </SectionSaisie>
    </div>
  );
}
