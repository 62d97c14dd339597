// Les étapes de saisie de la conception de champ PV, une par composant :
// chacune lit la projection et envoie ses modifications au cœur, qui
// recalcule tout ; la page ne fait que choisir l'étape à l'écran. Chaque
// champ écrit son propre membre (« onduleur.mpptMaxV »), jamais la fiche
// entière : une fiche rebâtie sur l'image de l'écran remettait l'ancienne
// valeur d'un champ voisin validé juste avant et pas encore revenu.
import type { ReactNode } from 'react';
import { refusBorne, type IntentionsEtude } from '../../etudes/etude';
import { ChampSortie, classeSelect, LigneChamp, SectionSaisie } from '../../etude/formulaire';
import { ChampValeurPv } from '../../etude/pv/CadreEtudePv';
import { useVuePv } from '../../etude/pv/VuePv';
import type { NomenclatureSaisie, ProjectionPvChamp } from '../../pont/projections';
import { useTraduction } from '../../texte/catalogue';
import { VueChamp } from './VuesChamp';

export type ProprietesEtapeChamp = { p: ProjectionPvChamp; intentions: IntentionsEtude };

/** La clé du libellé d'un poste de pertes : celle que le cœur prend pour ses tableaux. */
const clesPertes = (cle: string) => `be_perte_${cle}`;

/**
 * Les lignes d'une fiche de nombres : libellé (clé de texte), unité, membre.
 * Chaque ligne écrit `bloc.membre` et montre le refus tenu à ce chemin.
 */
function LignesFiche<T extends object>({
  p,
  intentions,
  bloc,
  fiche,
  lignes,
}: ProprietesEtapeChamp & { bloc: string; fiche: T; lignes: [string, string | undefined, keyof T & string][] }) {
  const t = useTraduction('pv');
  return (
    <>
      {lignes.map(([cle, unite, membre]) => (
        <ChampValeurPv
          key={membre}
          libelle={t(cle)}
          unite={unite}
          valeur={fiche[membre] as number}
          refus={refusBorne(p, `${bloc}.${membre}`)}
          onChange={(x) => intentions.modifier(`${bloc}.${membre}`, x)}
        />
      ))}
    </>
  );
}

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
          <LignesFiche
            p={p}
            intentions={intentions}
            bloc="temperaturesSaisies"
            fiche={s.temperaturesSaisies}
            lignes={[
              ['be_tmin', '°C', 'tMinC'],
              ['be_tmax', '°C', 'tMaxC'],
            ]}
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
  // Un membre facultatif retiré s'écrit en renvoyant son chemin sans valeur.
  const facultatif = (membre: 'fusibleMaxA' | 'gammaPmaxPctParC', retire: (x: number) => boolean) => (x: number) =>
    retire(x) ? intentions.modifier(`module.${membre}`) : intentions.modifier(`module.${membre}`, x);
  return (
    <DeuxColonnes>
      <SectionSaisie titre={t('be_module_fiche_titre')}>
        <div className="flex flex-col gap-[0.5rem]">
          <LignesFiche
            p={p}
            intentions={intentions}
            bloc="module"
            fiche={s.module}
            lignes={[
              ['be_module_wc', 'Wc', 'puissanceCreteW'],
              ['be_module_voc', 'V', 'vocV'],
              ['be_module_isc', 'A', 'iscA'],
              ['be_module_vmp', 'V', 'vmpV'],
              ['be_module_imp', 'A', 'impA'],
              ['be_module_betavoc', '%/°C', 'betaVocPctParC'],
              ['be_module_betavmp', '%/°C', 'betaVmpPctParC'],
            ]}
          />
          <ChampValeurPv libelle={t('be_module_noct')} unite="°C" valeur={s.module.noctC ?? 45} refus={refusBorne(p, 'module.noctC')} onChange={(x) => intentions.modifier('module.noctC', x)} />
          <ChampValeurPv
            libelle={t('be_module_fusible_max')}
            unite="A"
            aide={t('be_module_fusible_aide')}
            valeur={s.module.fusibleMaxA ?? 0}
            refus={refusBorne(p, 'module.fusibleMaxA')}
            onChange={facultatif('fusibleMaxA', (x) => x <= 0)}
          />
          <ChampValeurPv
            libelle={t('be_module_gammap')}
            unite="%/°C"
            aide={t('be_module_gammap_aide')}
            valeur={s.module.gammaPmaxPctParC ?? 0}
            refus={refusBorne(p, 'module.gammaPmaxPctParC')}
            onChange={facultatif('gammaPmaxPctParC', (x) => x === 0)}
          />
        </div>
      </SectionSaisie>
      <VueChamp vue="module" revision={p.revision} />
    </DeuxColonnes>
  );
}

export function EtapeOnduleur({ p, intentions }: ProprietesEtapeChamp) {
  const t = useTraduction('pv');
  return (
    <DeuxColonnes>
      <SectionSaisie titre={t('be_ond_fiche_titre')}>
        <div className="flex flex-col gap-[0.5rem]">
          <LignesFiche
            p={p}
            intentions={intentions}
            bloc="onduleur"
            fiche={p.saisie.onduleur}
            lignes={[
              ['be_ond_pac', 'W', 'puissanceAcNomW'],
              ['be_ond_vdcmax', 'V', 'tensionDcMaxV'],
              ['be_ond_mpptmin', 'V', 'mpptMinV'],
              ['be_ond_mpptmax', 'V', 'mpptMaxV'],
              ['be_ond_impptmax', 'A', 'courantMpptMaxA'],
              ['be_ond_nmppt', undefined, 'nombreMppt'],
              ['be_ond_pdcmax', 'W', 'puissanceDcMaxW'],
            ]}
          />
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
                libelle={t(clesPertes(poste.cle))}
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
  const n = p.saisie.nomenclature;
  const lignes = (l: [string, string | undefined, keyof NomenclatureSaisie & string][]) => (
    <LignesFiche p={p} intentions={intentions} bloc="nomenclature" fiche={n} lignes={l} />
  );
  return (
    <DeuxColonnes>
      <div className="flex flex-col">
        <SectionSaisie titre={t('be_nomen_titre')} aide={t('be_nomen_aide')}>
          <div className="flex flex-col gap-[0.5rem]">
            {lignes([
              ['be_nomen_lg_string', 'm', 'longueurStringM'],
              ['be_nomen_lg_principal', 'm', 'longueurPrincipalDcM'],
              ['be_nomen_lg_ac', 'm', 'longueurAcM'],
              ['be_nomen_chute_dc', '%', 'chuteMaxDcPct'],
              ['be_nomen_chute_ac', '%', 'chuteMaxAcPct'],
              ['be_nomen_deratage', undefined, 'facteurDeratage'],
            ])}
          </div>
        </SectionSaisie>
        <SectionSaisie titre={t('be_nomen_reseau')}>
          <div className="flex flex-col gap-[0.5rem]">
            <LigneChamp libelle={t('be_nomen_materiau')}>
              {(id) => (
                <select
                  id={id}
                  className={`${classeSelect} w-[160px]`}
                  value={n.materiau}
                  onChange={(x) => void intentions.modifier('nomenclature.materiau', x.target.value)}
                >
                  <option value="cuivre">{t('be_nomen_cuivre')}</option>
                  <option value="aluminium">{t('be_nomen_aluminium')}</option>
                </select>
              )}
            </LigneChamp>
            {lignes([['be_nomen_tension_ac', 'V', 'tensionAcV']])}
            <LigneChamp libelle={t('be_nomen_phase')}>
              {(id) => (
                <select
                  id={id}
                  className={`${classeSelect} w-[160px]`}
                  value={n.triphase ? 'tri' : 'mono'}
                  onChange={(x) => void intentions.modifier('nomenclature.triphase', x.target.value === 'tri')}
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
            {lignes([
              ['be_nomen_lg_module', 'm', 'longueurModuleM'],
              ['be_nomen_larg_module', 'm', 'largeurModuleM'],
            ])}
          </div>
        </SectionSaisie>
      </div>
      <VueChamp vue="nomenclature" revision={p.revision} />
    </DeuxColonnes>
  );
}
