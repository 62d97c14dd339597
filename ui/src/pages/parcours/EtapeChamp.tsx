// Étapes du champ photovoltaïque et du stockage : des lignes de nombres, et
// sous elles les refus que le moteur opposerait aux valeurs tapées.
import { ChampNombre, ChampNombreOptionnel, classeSelect, LigneChamp, SectionRepliable, SectionSaisie, VerdictRefus } from '../../etude/formulaire';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe, type ProprietesEtape, refusTenu } from './commun';

const conventions = ['tout_compris', 'hors_corrections'] as const;

export function EtapeChamp({ p, ip }: ProprietesEtape) {
  const t = useTraduction('etudes');
  const { champ, plan } = etudeDe(p);
  const verdicts = p.verdicts.champ ?? {};
  const degres = t('parcours.champ_unite_degres');
  return (
    <div className="max-w-[860px]" data-etape="champ">
      <SectionSaisie titre={t('parcours.champ_titre')} aide={t('parcours.champ_aide')}>
        <ChampNombre libelle={t('parcours.champ_pr')} aide={t('parcours.champ_pr_aide')} decimales={2} valeur={champ.pr}
          refus={refusTenu(p, 'champ.pr')} onCommit={(v) => ip.modifier('champ.pr', v)} />
        <LigneChamp libelle={t('parcours.champ_convention')} aide={t(`parcours.champ_convention_effet_${champ.conventionPr}`)}>
          {(id) => (
            <select id={id} className={`${classeSelect} w-[12rem]`} value={champ.conventionPr}
              onChange={(e) => ip.modifier('champ.conventionPr', e.target.value)}>
              {conventions.map((c) => (
                <option key={c} value={c}>
                  {t(`parcours.champ_convention_${c}`)}
                </option>
              ))}
            </select>
          )}
        </LigneChamp>
        <VerdictRefus verdict={verdicts.convention ?? null} />
        <ChampNombre libelle={t('parcours.champ_inclinaison')} unite={degres} decimales={0} valeur={champ.inclinaisonDeg}
          refus={refusTenu(p, 'champ.inclinaisonDeg')} onCommit={(v) => ip.modifier('champ.inclinaisonDeg', v)} />
        <ChampNombre libelle={t('parcours.champ_degradation')} aide={t('parcours.champ_degradation_aide')}
          unite={t('parcours.champ_unite_par_an')} decimales={3} valeur={champ.degradationAnnuelle}
          refus={refusTenu(p, 'champ.degradationAnnuelle')} onCommit={(v) => ip.modifier('champ.degradationAnnuelle', v)} />
        <VerdictRefus verdict={verdicts.degradation ?? null} />
      </SectionSaisie>
      <SectionSaisie titre={t('parcours.champ_plan_titre')} aide={t('parcours.champ_plan_aide')} detail={t('parcours.champ_plan_aide_detail')}>
        <label className="flex items-center gap-[0.5rem] text-note">
          <input type="checkbox" className="size-[14px] accent-primary" checked={plan.actif}
            onChange={(e) => ip.modifier('plan.actif', e.target.checked)} />
          {t('parcours.champ_plan_actif')}
        </label>
        {plan.actif && (
          <>
            <ChampNombre libelle={t('parcours.champ_plan_orientation')} aide={t('parcours.champ_plan_orientation_aide')}
              unite={degres} decimales={0} valeur={plan.orientationDeg} refus={refusTenu(p, 'plan.orientationDeg')} onCommit={(v) => ip.modifier('plan.orientationDeg', v)} />
            <ChampNombre libelle={t('parcours.champ_plan_fraction_diffuse')} aide={t('parcours.champ_plan_fraction_diffuse_aide')}
              decimales={2} valeur={plan.fractionDiffuse} refus={refusTenu(p, 'plan.fractionDiffuse')} onCommit={(v) => ip.modifier('plan.fractionDiffuse', v)} />
            <ChampNombre libelle={t('parcours.champ_plan_albedo')} aide={t('parcours.champ_plan_albedo_aide')}
              decimales={2} valeur={plan.albedo} refus={refusTenu(p, 'plan.albedo')} onCommit={(v) => ip.modifier('plan.albedo', v)} />
          </>
        )}
      </SectionSaisie>
    </div>
  );
}

export function EtapeStockage({ p, ip }: ProprietesEtape) {
  const t = useTraduction('etudes');
  const { stockage } = etudeDe(p);
  const kw = t('parcours.stockage_unite_kw');
  return (
    <div className="max-w-[860px]" data-etape="stockage">
      <SectionSaisie titre={t('parcours.stockage_titre')} aide={t('parcours.stockage_aide')}>
        <ChampNombre libelle={t('parcours.stockage_eta_charge')} decimales={2} valeur={stockage.etaCharge}
          refus={refusTenu(p, 'stockage.etaCharge')} onCommit={(v) => ip.modifier('stockage.etaCharge', v)} />
        <ChampNombre libelle={t('parcours.stockage_eta_decharge')} decimales={2} valeur={stockage.etaDecharge}
          refus={refusTenu(p, 'stockage.etaDecharge')} onCommit={(v) => ip.modifier('stockage.etaDecharge', v)} />
        <ChampNombre libelle={t('parcours.stockage_profondeur')} aide={t('parcours.stockage_profondeur_aide')}
          detail={t('parcours.stockage_profondeur_aide_detail')} decimales={2} valeur={stockage.profondeurDecharge}
          refus={refusTenu(p, 'stockage.profondeurDecharge')} onCommit={(v) => ip.modifier('stockage.profondeurDecharge', v)} />
        <ChampNombre libelle={t('parcours.stockage_vieillissement')} aide={t('parcours.stockage_vieillissement_aide')}
          unite={t('parcours.stockage_unite_par_an')} decimales={3} valeur={stockage.vieillissementAnnuel}
          refus={refusTenu(p, 'stockage.vieillissementAnnuel')} onCommit={(v) => ip.modifier('stockage.vieillissementAnnuel', v)} />
        <SectionRepliable titre={t('parcours.stockage_puissance_titre')}>
          <p className="m-0 text-note text-muted-foreground">{t('parcours.stockage_puissance_aide')}</p>
          <ChampNombreOptionnel libelle={t('parcours.stockage_puissance_charge')} unite={kw} decimales={0}
            valeur={stockage.puissanceChargeMaxKw} refus={refusTenu(p, 'stockage.puissanceChargeMaxKw')} onCommit={(v) => ip.modifier('stockage.puissanceChargeMaxKw', v)} />
          <ChampNombreOptionnel libelle={t('parcours.stockage_puissance_decharge')} unite={kw} decimales={0}
            valeur={stockage.puissanceDechargeMaxKw} refus={refusTenu(p, 'stockage.puissanceDechargeMaxKw')} onCommit={(v) => ip.modifier('stockage.puissanceDechargeMaxKw', v)} />
        </SectionRepliable>
        <VerdictRefus verdict={p.verdicts.stockage?.stockage ?? null} />
      </SectionSaisie>
    </div>
  );
}
