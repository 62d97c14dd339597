// Les étapes de saisie de la conception de champ PV, une par composant :
// chacune lit la projection et envoie ses modifications au cœur, qui
// recalcule tout ; la page ne fait que choisir l'étape à l'écran.
import type { ReactNode } from 'react';
import { refusBorne, type IntentionsEtude } from '../../etudes/etude';
import { ChampSortie, classeSelect, LigneChamp, SectionSaisie } from '../../etude/formulaire';
import { ChampValeurPv } from '../../etude/pv/CadreEtudePv';
import { useVuePv } from '../../etude/pv/VuePv';
import type { ModulePv, NomenclatureSaisie, OnduleurPv, ProjectionPvChamp } from '../../pont/projections';
import { useTraduction } from '../../texte/catalogue';
import { VueChamp } from './VuesChamp';

export type ProprietesEtapeChamp = { p: ProjectionPvChamp; intentions: IntentionsEtude };

/** Deux colonnes sur une fenêtre large : la saisie, puis ce qu'elle donne. */
function DeuxColonnes({ children }: { children: ReactNode }) {
  return <div className="grid gap-[1.25rem] min-[1180px]:grid-cols-[minmax(0,1fr)_minmax(0,1fr)]">{children}</div>;
}

/** Températures du site : servies par la ressource, sinon saisies (complément de l'étape du site). */
export function TemperaturesSite({ p, intentions }: ProprietesEtapeChamp) {
  const t = useTraduction('pv');
  const s = p.saisie;
  const v = p.evaluation.valeurs;
  return (
    <SectionSaisie
      titre={t('be_temp_titre')}
      aide={!v.temperaturesServies ? t('be_site_note') : s.site.sousPrefecture ? t('be_temp_base') : t('be_temp_servie')}
    >
      {v.temperaturesServies ? (
        <VueChamp vue="site" revision={p.revision} />
      ) : (
        <div className="flex flex-col gap-[0.5rem]">
          <ChampValeurPv
            libelle={t('be_tmin')}
            unite="°C"
            valeur={s.temperaturesSaisies.tMinC}
            refus={refusBorne(p, 'temperaturesSaisies.tMinC')} onChange={(x) => intentions.modifier('temperaturesSaisies', { ...s.temperaturesSaisies, tMinC: x })}
          />
          <ChampValeurPv
            libelle={t('be_tmax')}
            unite="°C"
            valeur={s.temperaturesSaisies.tMaxC}
            refus={refusBorne(p, 'temperaturesSaisies.tMaxC')} onChange={(x) => intentions.modifier('temperaturesSaisies', { ...s.temperaturesSaisies, tMaxC: x })}
          />
        </div>
      )}
    </SectionSaisie>
  );
}

export function EtapeCible({ p, intentions }: ProprietesEtapeChamp) {
  const t = useTraduction('pv');
  const s = p.saisie;
  return (
    <DeuxColonnes>
      <SectionSaisie titre={t('be_cible_saisie_titre')}>
        <ChampValeurPv libelle={t('be_cible_kwc')} unite="kWc" valeur={s.kWcCible} refus={refusBorne(p, 'kWcCible')} onChange={(x) => intentions.modifier('kWcCible', x)} />
      </SectionSaisie>
      <VueChamp vue="cible" revision={p.revision} />
    </DeuxColonnes>
  );
}

export function EtapeModule({ p, intentions }: ProprietesEtapeChamp) {
  const t = useTraduction('pv');
  const s = p.saisie;
  const modifierModule = (m: Partial<ModulePv>) => intentions.modifier('module', { ...s.module, ...m });
  // Un membre facultatif retiré s'écrit en renvoyant la fiche sans lui.
  const retirerDuModule = (cle: 'fusibleMaxA' | 'gammaPmaxPctParC') => {
    const { [cle]: _retire, ...reste } = s.module;
    return intentions.modifier('module', reste);
  };
  return (
    <DeuxColonnes>
      <SectionSaisie titre={t('be_module_fiche_titre')}>
        <div className="flex flex-col gap-[0.5rem]">
          <ChampValeurPv libelle={t('be_module_wc')} unite="Wc" valeur={s.module.puissanceCreteW} refus={refusBorne(p, 'module.puissanceCreteW')} onChange={(x) => modifierModule({ puissanceCreteW: x })} />
          <ChampValeurPv libelle={t('be_module_voc')} unite="V" valeur={s.module.vocV} refus={refusBorne(p, 'module.vocV')} onChange={(x) => modifierModule({ vocV: x })} />
          <ChampValeurPv libelle={t('be_module_isc')} unite="A" valeur={s.module.iscA} refus={refusBorne(p, 'module.iscA')} onChange={(x) => modifierModule({ iscA: x })} />
          <ChampValeurPv libelle={t('be_module_vmp')} unite="V" valeur={s.module.vmpV} refus={refusBorne(p, 'module.vmpV')} onChange={(x) => modifierModule({ vmpV: x })} />
          <ChampValeurPv libelle={t('be_module_imp')} unite="A" valeur={s.module.impA} refus={refusBorne(p, 'module.impA')} onChange={(x) => modifierModule({ impA: x })} />
          <ChampValeurPv libelle={t('be_module_betavoc')} unite="%/°C" valeur={s.module.betaVocPctParC} refus={refusBorne(p, 'module.betaVocPctParC')} onChange={(x) => modifierModule({ betaVocPctParC: x })} />
          <ChampValeurPv libelle={t('be_module_betavmp')} unite="%/°C" valeur={s.module.betaVmpPctParC} refus={refusBorne(p, 'module.betaVmpPctParC')} onChange={(x) => modifierModule({ betaVmpPctParC: x })} />
          <ChampValeurPv libelle={t('be_module_noct')} unite="°C" valeur={s.module.noctC ?? 45} refus={refusBorne(p, 'module.noctC')} onChange={(x) => modifierModule({ noctC: x })} />
          <ChampValeurPv
            libelle={t('be_module_fusible_max')}
            unite="A"
            aide={t('be_module_fusible_aide')}
            valeur={s.module.fusibleMaxA ?? 0}
            refus={refusBorne(p, 'module.fusibleMaxA')} onChange={(x) => (x <= 0 ? retirerDuModule('fusibleMaxA') : modifierModule({ fusibleMaxA: x }))}
          />
          <ChampValeurPv
            libelle={t('be_module_gammap')}
            unite="%/°C"
            aide={t('be_module_gammap_aide')}
            valeur={s.module.gammaPmaxPctParC ?? 0}
            refus={refusBorne(p, 'module.gammaPmaxPctParC')} onChange={(x) => (x === 0 ? retirerDuModule('gammaPmaxPctParC') : modifierModule({ gammaPmaxPctParC: x }))}
          />
        </div>
      </SectionSaisie>
      <VueChamp vue="module" revision={p.revision} />
    </DeuxColonnes>
  );
}

export function EtapeOnduleur({ p, intentions }: ProprietesEtapeChamp) {
  const t = useTraduction('pv');
  const s = p.saisie;
  const modifierOnduleur = (o: Partial<OnduleurPv>) => intentions.modifier('onduleur', { ...s.onduleur, ...o });
  return (
    <DeuxColonnes>
      <SectionSaisie titre={t('be_ond_fiche_titre')}>
        <div className="flex flex-col gap-[0.5rem]">
          <ChampValeurPv libelle={t('be_ond_pac')} unite="W" valeur={s.onduleur.puissanceAcNomW} refus={refusBorne(p, 'onduleur.puissanceAcNomW')} onChange={(x) => modifierOnduleur({ puissanceAcNomW: x })} />
          <ChampValeurPv libelle={t('be_ond_vdcmax')} unite="V" valeur={s.onduleur.tensionDcMaxV} refus={refusBorne(p, 'onduleur.tensionDcMaxV')} onChange={(x) => modifierOnduleur({ tensionDcMaxV: x })} />
          <ChampValeurPv libelle={t('be_ond_mpptmin')} unite="V" valeur={s.onduleur.mpptMinV} refus={refusBorne(p, 'onduleur.mpptMinV')} onChange={(x) => modifierOnduleur({ mpptMinV: x })} />
          <ChampValeurPv libelle={t('be_ond_mpptmax')} unite="V" valeur={s.onduleur.mpptMaxV} refus={refusBorne(p, 'onduleur.mpptMaxV')} onChange={(x) => modifierOnduleur({ mpptMaxV: x })} />
          <ChampValeurPv libelle={t('be_ond_impptmax')} unite="A" valeur={s.onduleur.courantMpptMaxA} refus={refusBorne(p, 'onduleur.courantMpptMaxA')} onChange={(x) => modifierOnduleur({ courantMpptMaxA: x })} />
          <ChampValeurPv libelle={t('be_ond_nmppt')} valeur={s.onduleur.nombreMppt} refus={refusBorne(p, 'onduleur.nombreMppt')} onChange={(x) => modifierOnduleur({ nombreMppt: x })} />
          <ChampValeurPv libelle={t('be_ond_pdcmax')} unite="W" valeur={s.onduleur.puissanceDcMaxW} refus={refusBorne(p, 'onduleur.puissanceDcMaxW')} onChange={(x) => modifierOnduleur({ puissanceDcMaxW: x })} />
        </div>
      </SectionSaisie>
      <SectionSaisie titre={t('be_ond_apercu')} aide={t('be_ond_apercu_aide')}>
        <VueChamp vue="onduleur" revision={p.revision} />
      </SectionSaisie>
    </DeuxColonnes>
  );
}

export function EtapePertes({ p, intentions }: ProprietesEtapeChamp) {
  const t = useTraduction('pv');
  const s = p.saisie;
  const v = p.evaluation.valeurs;
  // Les sorties de l'étape des pertes, écrites par le cœur (demandées sur cette étape seulement).
  const sorties = useVuePv('pv-champ', 'pertes', p.revision).data;
  return (
    <div className="flex flex-col">
      <SectionSaisie titre={t('be_pertes_ressource_titre')}>
        {v.hseServie ? (
          <ChampSortie libelle={t('be_pertes_hse')} detail={t('be_pertes_hse_servie')} texte={sorties?.hse ?? ''} unite="kWh/m²/j" />
        ) : (
          <ChampValeurPv libelle={t('be_pertes_hse')} unite="kWh/m²/j" valeur={s.hseMoyenneSaisie} refus={refusBorne(p, 'hseMoyenneSaisie')} onChange={(x) => intentions.modifier('hseMoyenneSaisie', x)} />
        )}
      </SectionSaisie>
      <SectionSaisie titre={t('be_pertes_postes_titre')} aide={t('be_pertes_aide')}>
        <div className="flex flex-col gap-[0.5rem]">
          {p.pertesEnPourcent.map((poste, i) => (
            <div key={poste.cle} className="flex flex-col gap-[0.25rem]">
              <ChampValeurPv
                libelle={t(`be_perte_${poste.cle}`)}
                unite="%"
                // Montrée et saisie en pour cent ; le cœur garde la fraction.
                valeur={poste.pourcent}
                refus={refusBorne(p, `pertes[${i}].fraction`)}
                onChange={(x) => intentions.intention('modifierPerte', { cle: poste.cle, pourcent: x })}
              />
              {poste.cle === 'temperature' && sorties?.borne && (
                <p className="m-0 ml-[180px] max-w-[60ch] text-legende text-muted-foreground">{sorties.borne}</p>
              )}
            </div>
          ))}
          <ChampSortie libelle={t('be_pr_reel')} texte={sorties?.prReel ?? ''} />
        </div>
      </SectionSaisie>
    </div>
  );
}

export function EtapeNomenclature({ p, intentions }: ProprietesEtapeChamp) {
  const t = useTraduction('pv');
  const s = p.saisie;
  const modifierNomen = (n: Partial<NomenclatureSaisie>) => intentions.modifier('nomenclature', { ...s.nomenclature, ...n });
  return (
    <DeuxColonnes>
      <div className="flex flex-col">
        <SectionSaisie titre={t('be_nomen_titre')} aide={t('be_nomen_aide')}>
          <div className="flex flex-col gap-[0.5rem]">
            <ChampValeurPv libelle={t('be_nomen_lg_string')} unite="m" valeur={s.nomenclature.longueurStringM} refus={refusBorne(p, 'nomenclature.longueurStringM')} onChange={(x) => modifierNomen({ longueurStringM: x })} />
            <ChampValeurPv libelle={t('be_nomen_lg_principal')} unite="m" valeur={s.nomenclature.longueurPrincipalDcM} refus={refusBorne(p, 'nomenclature.longueurPrincipalDcM')} onChange={(x) => modifierNomen({ longueurPrincipalDcM: x })} />
            <ChampValeurPv libelle={t('be_nomen_lg_ac')} unite="m" valeur={s.nomenclature.longueurAcM} refus={refusBorne(p, 'nomenclature.longueurAcM')} onChange={(x) => modifierNomen({ longueurAcM: x })} />
            <ChampValeurPv libelle={t('be_nomen_chute_dc')} unite="%" valeur={s.nomenclature.chuteMaxDcPct} refus={refusBorne(p, 'nomenclature.chuteMaxDcPct')} onChange={(x) => modifierNomen({ chuteMaxDcPct: x })} />
            <ChampValeurPv libelle={t('be_nomen_chute_ac')} unite="%" valeur={s.nomenclature.chuteMaxAcPct} refus={refusBorne(p, 'nomenclature.chuteMaxAcPct')} onChange={(x) => modifierNomen({ chuteMaxAcPct: x })} />
            <ChampValeurPv libelle={t('be_nomen_deratage')} valeur={s.nomenclature.facteurDeratage} refus={refusBorne(p, 'nomenclature.facteurDeratage')} onChange={(x) => modifierNomen({ facteurDeratage: x })} />
          </div>
        </SectionSaisie>
        <SectionSaisie titre={t('be_nomen_reseau')}>
          <div className="flex flex-col gap-[0.5rem]">
            <LigneChamp libelle={t('be_nomen_materiau')}>
              {(id) => (
                <select id={id} className={`${classeSelect} w-[160px]`} value={s.nomenclature.materiau} onChange={(x) => modifierNomen({ materiau: x.target.value as 'cuivre' | 'aluminium' })}>
                  <option value="cuivre">{t('be_nomen_cuivre')}</option>
                  <option value="aluminium">{t('be_nomen_aluminium')}</option>
                </select>
              )}
            </LigneChamp>
            <ChampValeurPv libelle={t('be_nomen_tension_ac')} unite="V" valeur={s.nomenclature.tensionAcV} refus={refusBorne(p, 'nomenclature.tensionAcV')} onChange={(x) => modifierNomen({ tensionAcV: x })} />
            <LigneChamp libelle={t('be_nomen_phase')}>
              {(id) => (
                <select
                  id={id}
                  className={`${classeSelect} w-[160px]`}
                  value={s.nomenclature.triphase ? 'tri' : 'mono'}
                  onChange={(x) => modifierNomen({ triphase: x.target.value === 'tri' })}
                >
                  <option value="tri">{t('be_nomen_triphase')}</option>
                  <option value="mono">{t('be_nomen_monophase')}</option>
                </select>
              )}
            </LigneChamp>
          </div>
        </SectionSaisie>
        <SectionSaisie titre={t('be_nomen_module_dims')} aide={t('be_nomen_module_dims_aide')}>
          <div className="flex flex-col gap-[0.5rem]">
            <ChampValeurPv libelle={t('be_nomen_lg_module')} unite="m" valeur={s.nomenclature.longueurModuleM} refus={refusBorne(p, 'nomenclature.longueurModuleM')} onChange={(x) => modifierNomen({ longueurModuleM: x })} />
            <ChampValeurPv libelle={t('be_nomen_larg_module')} unite="m" valeur={s.nomenclature.largeurModuleM} refus={refusBorne(p, 'nomenclature.largeurModuleM')} onChange={(x) => modifierNomen({ largeurModuleM: x })} />
          </div>
        </SectionSaisie>
      </div>
      <VueChamp vue="nomenclature" revision={p.revision} />
    </DeuxColonnes>
  );
}
