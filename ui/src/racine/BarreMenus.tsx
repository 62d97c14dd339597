// Le bandeau de titre : seul menu de l'application, fil d'Ariane, marque des
// modifications, bouton d'enregistrement, et les deux raccourcis qui agissent
// sur une étude (Ctrl/Cmd+S, F9).
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate, useRouterState } from '@tanstack/react-router';
import { ChevronRight } from 'lucide-react';
import { Fragment, useEffect } from 'react';
import { appeler, texteErreur } from '../pont/pont';
import { useTraduction } from '../texte/catalogue';
import { Bouton } from '../kit/Bouton';
import { fusionnerClasses } from '../kit/classes';
import {
  Menubar,
  MenubarContent,
  MenubarItem,
  MenubarMenu,
  MenubarRadioGroup,
  MenubarRadioItem,
  MenubarSeparator,
  MenubarShortcut,
  MenubarSub,
  MenubarSubContent,
  MenubarSubTrigger,
  MenubarTrigger,
} from '../kit/primitives/menubar';
import { attendreModifications } from '../etudes/etude';
import { useChangerDossierEtudes, useNouvelleEtude } from '../etudes/fichiers';
import { cheminEtude, useEstModifie } from '../etudes/suivi';
import { useActions, useAtelierOuvert, useReferenceActions } from '../services/actions';
import { ouvrirPalette } from '../etudes/PaletteCommandes';
import { actionApplication, ecouteurTouches, libre } from './actionsApplication';
import { useFenetres } from '../services/fenetres';
import { journaliser } from '../services/journal';
import { clesLibellesModules, IconeModule, moduleDeRoute, modulesEtude } from '../etudes/modules';
import { useNotifier } from '../services/notifications';
import { useTheme, type Theme } from '../services/theme';

/** Premier segment du chemin, qui nomme l'écran ; null pour l'accueil. */
export function segmentEcran(chemin: string): string | null {
  if (chemin === '/' || chemin === '') return null;
  const sans = chemin.startsWith('/') ? chemin.slice(1) : chemin;
  const fin = sans.indexOf('/');
  return fin < 0 ? sans : sans.slice(0, fin);
}

/**
 * L'unique écouteur de touches de la fenêtre, installé avec le bandeau : il
 * lit la table des actions et, au moment d'agir, les dernières actions
 * publiées (pas celles du rendu qui l'a installé).
 */
export function useRaccourcisEtude() {
  const reference = useReferenceActions();
  useEffect(() => {
    const surTouche = ecouteurTouches(() => reference.current);
    window.addEventListener('keydown', surTouche);
    return () => window.removeEventListener('keydown', surTouche);
  }, [reference]);
}

const classesTitreMenu =
  'h-[26px] text-note text-bandeau-texte/90 hover:bg-bandeau-survol focus:bg-bandeau-survol data-[state=open]:bg-bandeau-survol';

export function BarreMenus() {
  const t = useTraduction();
  const actions = useActions();
  useRaccourcisEtude();

  return (
    <header className="flex h-[var(--hauteur-menus)] shrink-0 items-center gap-[0.5rem] bg-bandeau px-[0.5rem] text-bandeau-texte">
      <Menubar className="border-0 bg-transparent">
        <MenuFichier />
        <MenuEtude />
        <MenuAffichage />
        <MenuAide />
      </Menubar>
      <span aria-hidden className="h-[1rem] w-px bg-bandeau-filet" />
      <FilAriane />
      {actions.enregistrer && (
        <Bouton
          variante="bandeau"
          taille="compacte"
          className="ml-auto"
          title={`${t('outils.enregistrer')} (Ctrl+S)`}
          onClick={() => actions.enregistrer?.()}
        >
          {t('outils.enregistrer')}
        </Bouton>
      )}
    </header>
  );
}

/** Accueil, nouvelle étude (par module), enregistrer, dossier d'études, paramètres, quitter. */
function MenuFichier() {
  const t = useTraduction();
  const chemin = useRouterState({ select: (s) => s.location.pathname });
  const naviguer = useNavigate();
  const actions = useActions();
  const atelierOuvert = useAtelierOuvert();
  const { ouvrir } = useFenetres();
  const changerDossier = useChangerDossierEtudes();
  const nouvelleEtude = useNouvelleEtude();
  const notifier = useNotifier();
  const moduleCourant = moduleDeRoute(chemin);
  const etat = { actions, atelierOuvert };
  const enregistrer = actionApplication('enregistrer');

  const quitter = async () => {
    try {
      // La garde de fermeture juge sur l'état du cœur : la saisie validée par
      // le clic sur le menu doit y être arrivée, sinon elle partirait perdue
      // sans question.
      await attendreModifications();
      await appeler('fenetre.fermer');
    } catch (e) {
      // La fenêtre reste ouverte : l'échec se voit et s'inscrit au journal.
      const message = t('menus.fichier.quitter_echec');
      const detail = texteErreur(e);
      notifier({ ton: 'erreur', titre: message, detail });
      journaliser('erreur', 'Application', message, detail).catch(() => {});
    }
  };

  // La page à l'écran repart elle-même d'une étude vierge de son module.
  const demanderNouvelle = (module: (typeof modulesEtude)[number]) => {
    if (moduleCourant === module && actions.nouvelleEtude) actions.nouvelleEtude();
    else nouvelleEtude(module);
  };

  return (
    <MenubarMenu>
      <MenubarTrigger className={classesTitreMenu}>{t('menus.fichier.titre')}</MenubarTrigger>
      <MenubarContent>
        <MenubarItem onSelect={() => naviguer({ to: '/' })}>{t('menus.fichier.accueil')}</MenubarItem>
        <MenubarSub>
          <MenubarSubTrigger>{t('menus.fichier.nouvelle_etude')}</MenubarSubTrigger>
          <MenubarSubContent>
            {modulesEtude.map((m) => (
              <MenubarItem key={m} onSelect={() => demanderNouvelle(m)}>
                <IconeModule module={m} className="text-primary" />
                {t(clesLibellesModules[m])}
              </MenubarItem>
            ))}
          </MenubarSubContent>
        </MenubarSub>
        <MenubarSeparator />
        <MenubarItem disabled={!enregistrer.disponible(etat)} onSelect={() => enregistrer.executer(etat)}>
          {t('menus.fichier.enregistrer')}
          <MenubarShortcut>{enregistrer.touches}</MenubarShortcut>
        </MenubarItem>
        <MenubarItem onSelect={() => void changerDossier()}>
          {t('menus.fichier.dossier')}
        </MenubarItem>
        <MenubarSeparator />
        <MenubarItem onSelect={() => ouvrir('parametres')}>{t('menus.fichier.parametres')}</MenubarItem>
        <MenubarSeparator />
        <MenubarItem onSelect={() => void quitter()}>
          {t('menus.fichier.quitter')}
          <MenubarShortcut>Alt+F4</MenubarShortcut>
        </MenubarItem>
      </MenubarContent>
    </MenubarMenu>
  );
}

/** Calculer (F9) et le rapport de l'étude à l'écran. */
function MenuEtude() {
  const t = useTraduction();
  const actions = useActions();
  const atelierOuvert = useAtelierOuvert();
  const etat = { actions, atelierOuvert };
  const calculer = actionApplication('calculer');
  return (
    <MenubarMenu>
      <MenubarTrigger className={classesTitreMenu}>{t('menus.etude.titre')}</MenubarTrigger>
      <MenubarContent>
        <MenubarItem disabled={!calculer.disponible(etat)} onSelect={() => calculer.executer(etat)}>
          {t('menus.etude.calculer')}
          <MenubarShortcut>{calculer.touches}</MenubarShortcut>
        </MenubarItem>
        <MenubarItem disabled={!actions.exporterRapport || !libre(etat)} onSelect={() => actions.exporterRapport?.()}>
          {t('menus.etude.rapport')}
        </MenubarItem>
      </MenubarContent>
    </MenubarMenu>
  );
}

/** Thème, palette des commandes, actualisation des données des serveurs. */
function MenuAffichage() {
  const t = useTraduction();
  const { theme, setTheme } = useTheme();
  const requetes = useQueryClient();
  return (
    <MenubarMenu>
      <MenubarTrigger className={classesTitreMenu}>{t('menus.affichage.titre')}</MenubarTrigger>
      <MenubarContent>
        <MenubarRadioGroup value={theme} onValueChange={(v) => setTheme(v as Theme)}>
          {(['light', 'dark', 'system'] as const).map((m) => (
            <MenubarRadioItem key={m} value={m}>
              {t(`theme.modes.${m}`)}
            </MenubarRadioItem>
          ))}
        </MenubarRadioGroup>
        <MenubarSeparator />
        <MenubarItem onSelect={() => ouvrirPalette()}>
          {t('menus.affichage.palette')}
          <MenubarShortcut>{actionApplication('palette').touches}</MenubarShortcut>
        </MenubarItem>
        {/* Le cœur oublie aussi ce qu'il garde des serveurs (verdicts, capsules,
            domaine, réserves) ; son événement invalide alors le cache de la vue. */}
        <MenubarItem
          onSelect={() => void appeler('connexion.rafraichir').catch(() => requetes.invalidateQueries())}
        >
          {t('menus.affichage.actualiser')}
        </MenubarItem>
      </MenubarContent>
    </MenubarMenu>
  );
}

/** Raccourcis, lexique, panneaux de la fenêtre système. */
function MenuAide() {
  const t = useTraduction();
  const actions = useActions();
  const atelierOuvert = useAtelierOuvert();
  const { ouvrir } = useFenetres();
  const etat = { actions, atelierOuvert };
  return (
    <MenubarMenu>
      <MenubarTrigger className={classesTitreMenu}>{t('menus.aide.titre')}</MenubarTrigger>
      <MenubarContent>
        <MenubarItem onSelect={() => actionApplication('aide').executer(etat)}>
          {t('menus.aide.raccourcis')}
          <MenubarShortcut>{actionApplication('aide').touches}</MenubarShortcut>
        </MenubarItem>
        <MenubarItem onSelect={() => ouvrir('lexique')}>{t('menus.aide.lexique')}</MenubarItem>
        <MenubarSeparator />
        <MenubarItem onSelect={() => ouvrir('connexion')}>{t('menus.aide.connexion')}</MenubarItem>
        <MenubarItem onSelect={() => ouvrir('journal')}>{t('menus.aide.journal')}</MenubarItem>
        <MenubarSeparator />
        <MenubarItem onSelect={() => ouvrir('apropos')}>{t('menus.aide.apropos')}</MenubarItem>
      </MenubarContent>
    </MenubarMenu>
  );
}

/** Le fil d'Ariane : accueil, écran, nom de l'étude et marque des modifications. */
function FilAriane() {
  const t = useTraduction();
  const chemin = useRouterState({ select: (s) => s.location.pathname });
  const naviguer = useNavigate();
  const actions = useActions();
  const moduleCourant = moduleDeRoute(chemin);
  const modifie = useEstModifie(moduleCourant);
  const segment = segmentEcran(chemin);
  return (
    <nav aria-label={t('fil.nom')} className="flex min-w-0 items-center gap-[0.25rem] text-note">
      <button
        type="button"
        onClick={() => void naviguer({ to: '/' })}
        aria-current={segment === null ? 'page' : undefined}
        className={fusionnerClasses(
          'rounded-[5px] px-[0.375rem] py-[0.125rem]',
          segment === null ? 'font-medium text-bandeau-texte' : 'text-bandeau-doux hover:bg-bandeau-survol',
        )}
      >
        {t('fil.accueil')}
      </button>
      {segment !== null && (
        <Fragment>
          <ChevronRight aria-hidden className="size-[0.875rem] shrink-0 text-bandeau-doux" />
          <span
            data-fil="ecran"
            className={fusionnerClasses(
              'flex items-center gap-[0.375rem] whitespace-nowrap',
              actions.nomEtude ? 'text-bandeau-doux' : 'font-medium text-bandeau-texte',
            )}
          >
            {moduleCourant && <IconeModule module={moduleCourant} />}
            {t(`fil.ecrans.${segment}`, { defaultValue: '' })}
          </span>
        </Fragment>
      )}
      {actions.nomEtude && (
        <Fragment>
          <ChevronRight aria-hidden className="size-[0.875rem] shrink-0 text-bandeau-doux" />
          <span data-fil="etude" className="min-w-0 truncate font-medium text-bandeau-texte">
            {actions.nomEtude}
          </span>
        </Fragment>
      )}
      {moduleCourant && modifie && (
        <span data-fil="modifiee" className="whitespace-nowrap text-bandeau-doux" title={t('fil.modifiee_aide')}>
          {cheminEtude(moduleCourant) ? t('fil.modifiee') : t('fil.non_enregistree')}
        </span>
      )}
    </nav>
  );
}
