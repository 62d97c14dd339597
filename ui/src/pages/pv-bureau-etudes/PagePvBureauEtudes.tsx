// Page « Conception de champ PV » : site, cible, fiches du module et de
// l'onduleur, pertes, puis la configuration et la nomenclature. Le cœur
// recalcule tout à chaque modification ; il n'y a rien à lancer.
import { useMemo, useState } from 'react';
import { intentionsEtude, useEtude } from '../../etudes/etude';
import { useCompteurEcran } from '../../etudes/suivi';
import { BadgeMode } from '../../etude/formulaire';
import { CadreEtudePv, SectionEtape } from '../../etude/pv/CadreEtudePv';
import { usePublierActionsPv } from '../../etude/pv/actionsPv';
import { EtapeSitePv } from '../../etude/pv/EtapeSitePv';
import { SectionPartage } from '../../partage/SectionPartage';
import type { ProjectionPvChamp } from '../../pont/projections';
import type { EtapeRail } from '../../etude/rail';
import { AtelierRapport } from '../../rapports/AtelierRapport';
import { useTraduction } from '../../texte/catalogue';
import { EtapeCible, EtapeModule, EtapeNomenclature, EtapeOnduleur, EtapePertes, TemperaturesSite } from './EtapesChamp';
import { VueChamp } from './VuesChamp';

const module = 'pv-champ';

export function PagePvBureauEtudes() {
  const compteur = useCompteurEcran(module);
  return <EcranPvBureauEtudes key={compteur} />;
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
            ressource={s.ressource}
            revision={p.revision}
            complement={<TemperaturesSite p={p} intentions={intentions} />}
            partage={<SectionPartage module={module} confidentielle={s.partage?.confidentielle ?? false} />}
          />
        )}
        {active === 'cible' && <EtapeCible p={p} intentions={intentions} />}
        {active === 'module' && <EtapeModule p={p} intentions={intentions} />}
        {active === 'onduleur' && <EtapeOnduleur p={p} intentions={intentions} />}
        {active === 'pertes' && <EtapePertes p={p} intentions={intentions} />}
        {active === 'resultat' && <VueChamp vue="resultat" revision={p.revision} />}
        {active === 'nomenclature' && <EtapeNomenclature p={p} intentions={intentions} />}
      </SectionEtape>
    </CadreEtudePv>
  );
}
