// Page « Conception de champ PV » : site, cible, fiches du module et de
// l'onduleur, pertes, puis la configuration et la nomenclature. Le cœur
// recalcule tout à chaque modification ; il n'y a rien à lancer.
import { useMemo, useState, type ReactNode } from 'react';
import { intentionsEtude, refusBorne, useEtude } from '../../etudes/etude';
import { useCompteurEcran } from '../../etudes/suivi';
import { BadgeMode, ChampSortie, classeSelect, LigneChamp, SectionSaisie } from '../../etude/formulaire';
import { CadreEtudePv, ChampValeurPv, SectionEtape } from '../../etude/pv/CadreEtudePv';
import { usePublierActionsPv } from '../../etude/pv/actionsPv';
import { EtapeSitePv } from '../../etude/pv/EtapeSitePv';
import { SectionPartage } from '../../partage/SectionPartage';
import type { ModulePv, NomenclatureSaisie, OnduleurPv, ProjectionPvChamp } from '../../pont/projections';
import type { EtapeRail } from '../../etude/rail';
import { AtelierRapport } from '../../rapports/AtelierRapport';
import { useTraduction } from '../../texte/catalogue';
import { useVuePv } from '../../etude/pv/VuePv';
import { VueChamp } from './VuesChamp';

const module = 'pv-champ';

export function PagePvBureauEtudes() {
  const compteur = useCompteurEcran(module);
  return <EcranPvBureauEtudes key={compteur} />;
}

/** Deux colonnes sur une fenêtre large : la saisie, puis ce qu'elle donne. */
function DeuxColonnes({ children }: { children: ReactNode }) {
  return <div className="grid gap-[1.25rem] min-[1180px]:grid-cols-[minmax(0,1fr)_minmax(0,1fr)]">{children}</div>;
}

export function EcranPvBureauEtudes() {
  const t = useTraduction('pv');
  const etude = useEtude<ProjectionPvChamp>(module);
  const p = etude.projection;
  const intentions = useMemo(() => intentionsEtude(module), []);
  const s = p?.saisie;
  const nomEtude = (s?.site.nom ?? '').trim();
  const aller = (etape: string) => void intentions.intention('choisirEtape', { etape });
  const [atelierOuvert, definirAtelierOuvert] = useState(false);
  // Les sorties de l'étape des pertes, écrites par le cœur (demandées sur cette étape seulement).
  const sorties = useVuePv(module, 'pertes', p?.etapeActive === 'pertes' ? p.revision : null).data;
  // Sans conception (module de puissance nulle), il n'y a pas de rapport à faire.
  const concu = !!p?.evaluation.conception && !!p.evaluation.nomenclature;
  usePublierActionsPv(module, `${p?.revision ?? -1}|${!!p?.site.erreur}|${concu}`, {
    nomEtude: nomEtude === '' ? undefined : nomEtude,
    ...(concu ? { exporterRapport: () => definirAtelierOuvert(true) } : {}),
  });
  if (!p || !s) return null;
  // L'atelier prend la place de la page ; le cœur bâtit le rapport de la
  // conception telle qu'elle est à son ouverture.
  if (atelierOuvert)
    return (
      <section data-page="pv-bureau-etudes" className="h-full min-h-0">
        <AtelierRapport module={module} onFermer={() => definirAtelierOuvert(false)} />
      </section>
    );
  const e = p.evaluation;
  const v = e.valeurs;
  const modifierModule = (m: Partial<ModulePv>) => intentions.modifier('module', { ...s.module, ...m });
  // Un membre facultatif retiré s'écrit en renvoyant la fiche sans lui.
  const retirerDuModule = (cle: 'fusibleMaxA' | 'gammaPmaxPctParC') => {
    const { [cle]: _retire, ...reste } = s.module;
    return intentions.modifier('module', reste);
  };
  const modifierOnduleur = (o: Partial<OnduleurPv>) => intentions.modifier('onduleur', { ...s.onduleur, ...o });
  const modifierNomen = (n: Partial<NomenclatureSaisie>) => intentions.modifier('nomenclature', { ...s.nomenclature, ...n });

  const etapes: EtapeRail[] = [
    { cle: 'site', libelle: t('etape_site') },
    { cle: 'cible', libelle: t('etape_cible') },
    { cle: 'module', libelle: t('etape_module') },
    { cle: 'onduleur', libelle: t('etape_onduleur') },
    { cle: 'pertes', libelle: t('etape_pertes') },
    { cle: 'resultat', libelle: t('be_etape_configuration'), groupe: 'resultats' },
    { cle: 'nomenclature', libelle: t('etape_nomenclature'), groupe: 'resultats' },
  ];
  const titres: Record<string, string> = {
    site: t('site_titre'),
    cible: t('be_cible_titre'),
    module: t('be_module_titre'),
    onduleur: t('be_onduleur_titre'),
    pertes: t('be_pertes_titre'),
    resultat: t('be_res_titre'),
    nomenclature: t('etape_nomenclature'),
  };
  const active = p.etapeActive;

  const temperatures = (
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

  return (
    <CadreEtudePv
      module={module}
      titre={t('be_titre')}
      nomEtude={nomEtude}
      badge={<BadgeMode mode={s.ressource?.mode ?? 'brut'} />}
      etapes={etapes}
      active={active}
      onNaviguer={aller}
    >
      <SectionEtape titre={titres[active] ?? active}>
        {active === 'site' && (
          <EtapeSitePv
            bornes={p.bornes}
            module={module}
            site={s.site}
            plan={s.plan}
            etat={p.site}
            ressourceTenue={s.ressource !== null}
            revision={p.revision}
            complement={temperatures}
            partage={<SectionPartage module={module} confidentielle={s.partage?.confidentielle ?? false} />}
          />
        )}
        {active === 'cible' && (
          <DeuxColonnes>
            <SectionSaisie titre={t('be_cible_saisie_titre')}>
              <ChampValeurPv libelle={t('be_cible_kwc')} unite="kWc" valeur={s.kWcCible} refus={refusBorne(p, 'kWcCible')} onChange={(x) => intentions.modifier('kWcCible', x)} />
            </SectionSaisie>
            <VueChamp vue="cible" revision={p.revision} />
          </DeuxColonnes>
        )}
        {active === 'module' && (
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
        )}
        {active === 'onduleur' && (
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
        )}
        {active === 'pertes' && (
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
        )}
        {active === 'resultat' && (
          <VueChamp vue="resultat" revision={p.revision} />
        )}
        {active === 'nomenclature' && (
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
        )}
      </SectionEtape>
    </CadreEtudePv>
  );
}
