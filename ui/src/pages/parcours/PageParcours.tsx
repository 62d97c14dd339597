// Page de l'étude de mini-réseau : le rail à gauche, l'étape à l'écran à
// droite, et les actions publiées au cadre (menu, F9, pied du rail). L'étude,
// son étape, son calcul et son résultat sont tenus par le cœur ; la page ne
// garde que la vue de résultats choisie.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { usePublierActions, type ActionsEcran } from '../../services/actions';
import { useNotifier } from '../../services/notifications';
import { ConteneurRail, useRemonterEnTete } from '../../etude/rail';
import { useActionsFichier } from '../../etudes/actionsFichier';
import { confirmerNouvelleEtude } from '../../etudes/fichiers';
import { useEtude } from '../../etudes/etude';
import { useCompteurEcran, useEstModifie } from '../../etudes/suivi';
import { Bouton } from '../../kit/Bouton';
import { usePartagerApresEnregistrement } from '../../partage/partage';
import { SectionPartage } from '../../partage/SectionPartage';
import { ErreurCommande, texteErreur } from '../../pont/pont';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe, useIntentionsParcours, type ProprietesEtape } from './commun';
import { EtapeCharge } from './EtapeCharge';
import { EtapeChamp, EtapeStockage } from './EtapeChamp';
import { EtapeGroupe } from './EtapeGroupe';
import { EtapeSite } from './EtapeSite';
import { EtapeCouts, EtapeSimulation } from './EtapeSimulation';
import { AtelierRapport } from '../../rapports/AtelierRapport';
import type { VueResultat } from '../../pont/commandes';
import { ResultatsParcours } from './resultats/ResultatsParcours';
import { cleRailVue, RailParcours, vueDeCleRail } from './RailParcours';
import type { ProjectionMinireseau } from '../../pont/projections';

/** L'écran de la route : la page, reconstruite quand une étude est ouverte ou créée depuis le menu. */
export function RouteParcours() {
  const compteur = useCompteurEcran('minireseau');
  return <PageParcours key={compteur} />;
}

/** Les vues de résultats, à la place des étapes de saisie ; leurs liens mènent aux étapes. */
function ZoneResultats({ vue, naviguer }: { vue: string; naviguer: (cle: string) => void }) {
  return (
    <div className="min-w-0" data-etape="resultats">
      <ResultatsParcours vue={vue as VueResultat} allerALaSimulation={() => naviguer('simulation')} aller={naviguer} />
    </div>
  );
}

function ContenuEtape({ p, ip, etape, vue, naviguer }: ProprietesEtape & { etape: string; vue: string; naviguer: (cle: string) => void }) {
  switch (etape) {
    case 'site':
    case 'ressource':
      return <EtapeSite p={p} ip={ip} partage={<SectionPartage module="minireseau" confidentielle={etudeDe(p).partage?.confidentielle ?? false} />} />;
    case 'charge':
      return <EtapeCharge p={p} ip={ip} />;
    case 'champ':
      return <EtapeChamp p={p} ip={ip} />;
    case 'stockage':
      return <EtapeStockage p={p} ip={ip} />;
    case 'groupe':
      return <EtapeGroupe p={p} ip={ip} />;
    case 'simulation':
      return <EtapeSimulation p={p} ip={ip} />;
    case 'couts':
      return <EtapeCouts p={p} ip={ip} />;
    default:
      return <ZoneResultats vue={vue} naviguer={naviguer} />;
  }
}

export function PageParcours() {
  const t = useTraduction('etudes');
  const tc = useTraduction();
  const { projection: p, calculer, annuler, nouvelle } = useEtude<ProjectionMinireseau>('minireseau');
  const ip = useIntentionsParcours();
  const notifier = useNotifier();
  const modifie = useEstModifie('minireseau');
  const publier = usePublierActions();
  const { enregistrer } = useActionsFichier('minireseau', usePartagerApresEnregistrement('minireseau'));
  const [vue, definirVue] = useState('synthese');
  const [calculeLe, definirCalculeLe] = useState<string | undefined>(undefined);
  const [atelierOuvert, definirAtelierOuvert] = useState(false);

  const etape = p?.etapeActive ?? 'site';
  const active = etape === 'resultats' ? cleRailVue(vue) : etape === 'ressource' ? 'site' : etape;
  useRemonterEnTete(active);

  const naviguer = useCallback(
    (cle: string) => {
      const v = vueDeCleRail(cle);
      definirVue(v ?? 'synthese');
      void ip.intention('choisirEtape', { etape: v ? 'resultats' : cle });
    },
    [ip],
  );

  // Le calcul lit l'étude telle que le cœur la tient une fois les saisies en
  // vol arrivées (F9 ôte d'abord le focus : le champ quitté vient de valider ;
  // `calculer` les attend). La porte est celle du cœur : fermée, il refuse
  // sans rien lancer, et l'étape du dimensionnement en dit les motifs, sans
  // notification. La consulter d'abord coûterait un aller-retour et un rendu
  // de la page avant chaque calcul.
  const lancerCalcul = useCallback(async () => {
    definirVue('synthese');
    try {
      await calculer();
    } catch (e) {
      if (e instanceof ErreurCommande && e.code === 'ETUDE_NON_PRETE')
        await ip.intention('choisirEtape', { etape: 'simulation' }).catch((x) => notifier({ ton: 'erreur', titre: texteErreur(x) }));
      else notifier({ ton: 'erreur', titre: texteErreur(e) });
    }
  }, [calculer, ip, notifier]);

  const repartir = useCallback(async () => {
    if (!(await confirmerNouvelleEtude(modifie))) return;
    definirVue('synthese');
    definirAtelierOuvert(false);
    await nouvelle().catch((e) => notifier({ ton: 'erreur', titre: texteErreur(e) }));
  }, [modifie, nouvelle, notifier]);

  // L'instant du dernier résultat posé, pour la barre d'état. Un calcul
  // annulé (Échap) ou abandonné (l'étude a changé pendant qu'il tournait) ne
  // pose rien : sans un mot, l'utilisateur croirait le résultat à jour.
  // Avant l'image, comme les actions publiées plus bas.
  const numeroVu = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (!p) return;
    const fini = numeroVu.current !== null && p.calcul.numero !== numeroVu.current && !p.calcul.enCours;
    if (fini && p.calcul.derniereIssue === 'pose') definirCalculeLe(new Date().toISOString());
    // La notification suffit : le journal ne tient que ce qui a été écrit,
    // exporté ou partagé, et ce qui a échoué.
    if (fini && (p.calcul.derniereIssue === 'annule' || p.calcul.derniereIssue === 'abandonne'))
      notifier({ ton: 'info', titre: t(p.calcul.derniereIssue === 'annule' ? 'parcours.calcul_annule' : 'parcours.calcul_abandonne') });
    if (!p.calcul.enCours) numeroVu.current = p.calcul.numero;
  }, [p, notifier, t]);

  const enCours = p?.calcul.enCours ?? false;
  const nom = p ? etudeDe(p).site.nom.trim() : '';
  // Un rapport tiré d'un résultat qui ne répond plus à l'étude dirait des
  // chiffres faux : l'action n'existe que tant que le résultat est frais.
  const rapportPossible = p?.resultat?.fraicheur === 'frais';
  // Publiées avant que l'image ne parte : le pied du rail et la barre d'état
  // changent dans la même image que le résultat qui arrive, au lieu de
  // suivre d'une image chacun (une image coûte ~20 ms sans processeur
  // graphique, et l'écran ne serait posé qu'après la dernière). Un jeu vide
  // précède chaque nouvelle publication et suit la dernière, au départ de la
  // page : aucune commande d'un jeu passé ne reste offerte, et une page qui
  // remplace celle-ci publie les siennes après cet effacement, jamais avant.
  useLayoutEffect(() => {
    if (!p) return;
    const actions: ActionsEcran = {
      calculer: () => void lancerCalcul(),
      enregistrer,
      nouvelleEtude: () => void repartir(),
      ...(rapportPossible ? { exporterRapport: () => definirAtelierOuvert(true) } : {}),
      enCours,
      ...(nom ? { nomEtude: nom } : {}),
      ...(calculeLe ? { calculeLe } : {}),
    };
    publier(actions);
    return () => publier({});
  }, [p, publier, lancerCalcul, repartir, enregistrer, enCours, nom, calculeLe, rapportPossible]);

  // Échap arrête le calcul en cours.
  useEffect(() => {
    if (!enCours) return;
    const surTouche = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void annuler();
    };
    window.addEventListener('keydown', surTouche);
    return () => window.removeEventListener('keydown', surTouche);
  }, [enCours, annuler]);

  if (!p) return <section data-page="parcours" aria-label={tc(`modules.minireseau`)} aria-busy />;
  // L'atelier prend la place du rail et des étapes ; l'état du rapport qu'il
  // édite est celui que le cœur garde avec l'étude. Sans résultat (nouvelle
  // étude), il n'a plus rien à rapporter et s'efface.
  if (atelierOuvert && p.resultat)
    return (
      <section data-page="parcours" aria-label={tc('modules.minireseau')} className="h-full min-h-0">
        <AtelierRapport onFermer={() => definirAtelierOuvert(false)} />
      </section>
    );
  return (
    <section data-page="parcours" aria-label={tc('modules.minireseau')} className="flex min-h-full">
      <ConteneurRail>
        <RailParcours p={p} active={active} onNaviguer={naviguer} />
      </ConteneurRail>
      <div className="min-w-0 flex-1 p-[1.25rem]">
        {enCours && (
          <div role="status" className="mb-[1rem] flex items-center gap-[0.75rem] rounded-md border border-primary/40 bg-primary-clair px-[0.75rem] py-[0.5rem] text-note" data-calcul-en-cours="">
            <span className="font-medium">{tc('outils.calcul_en_cours')}</span>
            <Bouton taille="compacte" onClick={() => void annuler()} data-action="annuler-calcul">
              {tc('modale.annuler')}
            </Bouton>
          </div>
        )}
        {/* Reconstruite à chaque étape : l'état d'édition d'un écran ne survit pas au changement. */}
        <ContenuEtape key={etape} p={p} ip={ip} etape={etape} vue={vue} naviguer={naviguer} />
      </div>
    </section>
  );
}
