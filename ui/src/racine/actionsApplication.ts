// La table des actions au clavier : chaque action est déclarée une fois, avec
// son nom, son libellé, ses touches, sa disponibilité et son effet. Le menu
// (libellé, touches affichées, grisé), la fenêtre des raccourcis (lignes) et
// l'unique écouteur de touches de la fenêtre la lisent : un raccourci ne
// peut pas être montré d'un côté et oublié de l'autre.
import type { ActionsEcran } from '../services/actions';
import { evenementRaccourcis } from '../services/fenetres';
import { basculerPalette } from '../etudes/PaletteCommandes';

export type EtatActions = { actions: ActionsEcran; atelierOuvert: boolean };

export type ActionApplication = {
  /** Nom de l'action ; la fenêtre des raccourcis décrit la ligne par « raccourcis.r_<nom> ». */
  nom: 'palette' | 'enregistrer' | 'calculer' | 'aide' | 'fermer';
  /** Touches affichées (menus, fenêtre des raccourcis). */
  touches: string;
  /** La touche frappée déclenche-t-elle l'action ? Absent : touche tenue par les fenêtres elles-mêmes (« ? », Échap). */
  touche?: (e: KeyboardEvent) => boolean;
  /** L'action s'offre-t-elle dans cet état ? Une touche indisponible ne fait rien (mais garde son effet par défaut empêché). */
  disponible: (etat: EtatActions) => boolean;
  executer: (etat: EtatActions) => void;
  /**
   * Les actions d'étude ôtent d'abord le focus du champ courant, qui valide
   * ce qu'on vient d'y taper, et n'agissent qu'au tick suivant, sur les
   * actions alors publiées.
   */
  apresValidation?: boolean;
};

const avecCtrl = (e: KeyboardEvent, lettre: string) => (e.ctrlKey || e.metaKey) && e.key.toLowerCase() === lettre;

/** L'étude à l'écran n'est ni occupée (`enCours`) ni recouverte par l'atelier du rapport : calcul et rapport s'offrent. */
export const libre = ({ actions, atelierOuvert }: EtatActions) => !actions.enCours && !atelierOuvert;

export const actionsApplication: readonly ActionApplication[] = [
  {
    nom: 'palette',
    touches: 'Ctrl+K',
    touche: (e) => avecCtrl(e, 'k'),
    disponible: () => true,
    executer: () => basculerPalette(),
  },
  {
    nom: 'enregistrer',
    touches: 'Ctrl+S',
    touche: (e) => avecCtrl(e, 's'),
    disponible: ({ actions }) => !!actions.enregistrer,
    executer: ({ actions }) => actions.enregistrer?.(),
    apresValidation: true,
  },
  {
    nom: 'calculer',
    touches: 'F9',
    touche: (e) => e.key === 'F9',
    disponible: (etat) => !!etat.actions.calculer && libre(etat),
    executer: ({ actions }) => actions.calculer?.(),
    apresValidation: true,
  },
  // « ? » est tenu par la fenêtre des raccourcis elle-même, qui l'écoute toute sa vie.
  {
    nom: 'aide',
    touches: '?',
    disponible: () => true,
    executer: () => window.dispatchEvent(new Event(evenementRaccourcis)),
  },
  { nom: 'fermer', touches: 'Échap', disponible: () => true, executer: () => {} },
];

export function actionApplication(nom: ActionApplication['nom']): ActionApplication {
  return actionsApplication.find((a) => a.nom === nom)!;
}

/** Ôte le focus du champ courant : le formulaire y valide la valeur tapée. */
function oterFocus() {
  const actif = document.activeElement;
  if (actif instanceof HTMLElement) actif.blur();
}

/**
 * L'écouteur de touches de la fenêtre : la première action dont la touche
 * correspond empêche l'effet par défaut, puis agit si elle est disponible.
 * `lire` rend l'état publié au moment où l'action s'exécute.
 */
export function ecouteurTouches(lire: () => EtatActions): (e: KeyboardEvent) => void {
  return (e) => {
    const action = actionsApplication.find((a) => a.touche?.(e));
    if (!action) return;
    e.preventDefault();
    if (!action.apresValidation) {
      if (action.disponible(lire())) action.executer(lire());
      return;
    }
    oterFocus();
    setTimeout(() => {
      const etat = lire();
      if (action.disponible(etat)) action.executer(etat);
    }, 0);
  };
}
