// Le dossier d'études et les fichiers d'étude vus de la vue : le cœur choisit
// le dossier (sélecteur natif), lit la liste, ouvre, crée et enregistre ; la
// vue pose les questions, notifie et navigue. Aucun chemin libre ne part
// d'ici : une étude s'ouvre par le chemin que la liste du cœur a donné.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useCallback } from 'react';
import { demanderConfirmation } from '../services/confirmation';
import { journaliser } from '../services/journal';
import { useNotifier } from '../services/notifications';
import { clientRequetes } from '../connexion/requetes';
import { appeler, ecouter, texteErreur } from '../pont/pont';
import { traducteur } from '../texte/catalogue';
import { attendreModifications, recevoirProjection } from './etude';
import { routesModules } from './modules';
import { estModifie } from './suivi';
import type { ModuleEtude } from '../pont/projections';
import type { IssueEnregistrement, LigneEtude } from '../pont/commandes';

export type ListeEtudes = { etudes: LigneEtude[]; invalides: number; enCours: boolean; enErreur: boolean };

// Un autre dossier rend caduc tout ce qui commence par « etudes » : listes,
// mais aussi capsules, verdicts et réserves des serveurs.
ecouter('preferences.changement', (d) => {
  if ((d as { cle?: string })?.cle === 'dossierEtudes') void clientRequetes.invalidateQueries({ queryKey: ['etudes'] });
});

export const cleDossier = ['etudes', 'dossier'] as const;

export function useDossierEtudes() {
  return useQuery({ queryKey: cleDossier, queryFn: () => appeler('etudes.dossier') });
}

/**
 * Ouvre le sélecteur de dossier du cœur ; rend le chemin choisi, ou null quand
 * la personne renonce ou que le sélecteur échoue. Un échec laisse le dossier
 * tel qu'il était, ce que l'accueil montre, sans notification ni journal :
 * seul l'enregistrement, qui ouvre aussi le sélecteur, dit son échec.
 */
export function useChangerDossierEtudes(): () => Promise<string | null> {
  const requetes = useQueryClient();
  return useCallback(async () => {
    const chemin = await appeler('etudes.changerDossier').catch(() => null);
    if (chemin !== null) await requetes.invalidateQueries({ queryKey: ['etudes'] });
    return chemin;
  }, [requetes]);
}

/** Liste fusionnée du dossier (le cœur lit les deux formats). */
export function useListeEtudes(dossier: string | null | undefined): ListeEtudes {
  const r = useQuery({
    queryKey: ['etudes', 'liste', dossier ?? null],
    queryFn: () => appeler('etudes.lister'),
    enabled: !!dossier,
  });
  return {
    etudes: r.data?.etudes ?? [],
    invalides: r.data?.invalides.length ?? 0,
    enCours: r.isPending && r.fetchStatus !== 'idle',
    enErreur: r.isError,
  };
}

/** Ouvre une ligne de la liste dans son module ; rend la main aussitôt. */
export function useOuvrirEtude(): (ligne: LigneEtude) => void {
  const naviguer = useNavigate();
  return useCallback(
    (ligne) => {
      void (async () => {
        const t = traducteur('accueil');
        if (estModifie(ligne.type)) {
          const oui = await demanderConfirmation({
            titre: t('etudes.ouvrir_titre'),
            message: t('etudes.ouvrir_message', { nom: ligne.nom }),
            confirmer: t('etudes.ouvrir_confirmer'),
          });
          if (!oui) return;
        }
        try {
          const r = await appeler('etudes.ouvrir', {
            chemin: ligne.chemin,
          });
          recevoirProjection(r.projection);
          await naviguer({ to: routesModules[r.module] });
        } catch (e) {
          journaliser('erreur', 'Étude', t('etudes.ouverture_echec', { nom: ligne.nom }), texteErreur(e)).catch(() => {});
        }
      })();
    },
    [naviguer],
  );
}

/**
 * Une nouvelle étude remplace celle à l'écran : tant que celle-ci a des
 * modifications non enregistrées, l'utilisateur dit d'abord s'il les perd.
 * Une seule question pour le menu, l'accueil et chaque page d'étude.
 */
export async function confirmerNouvelleEtude(modifie: boolean): Promise<boolean> {
  if (!modifie) return true;
  const t = traducteur('etudes');
  return demanderConfirmation({
    titre: t('parcours.nouvelle_titre'),
    message: t('parcours.nouvelle_confirm'),
    confirmer: t('parcours.nouvelle_confirmer'),
    danger: true,
  });
}

/** Repart d'une étude vierge dans le module ; rend la main aussitôt. */
export function useNouvelleEtude(): (module: ModuleEtude) => void {
  const naviguer = useNavigate();
  const notifier = useNotifier();
  return useCallback(
    (module) => {
      void (async () => {
        if (!(await confirmerNouvelleEtude(estModifie(module)))) return;
        try {
          recevoirProjection(await appeler('etudes.nouvelle', { module }));
          await naviguer({ to: routesModules[module] });
        } catch (e) {
          // Qui a demandé une étude vierge doit savoir qu'il ne l'a pas, et
          // pourquoi : l'erreur en détail, sous un titre qu'il comprend.
          notifier({ ton: 'erreur', titre: traducteur('etudes')('parcours.nouvelle_echec'), detail: texteErreur(e) });
        }
      })();
    },
    [naviguer, notifier],
  );
}

export type DemandeEnregistrement = {
  module: ModuleEtude;
  /** Mène la personne au champ qui nomme l'étude (étape du site). */
  allerAuNom: () => void;
};

/**
 * L'action d'enregistrement que chaque page publie, et que la garde de
 * fermeture appelle module par module. Vrai quand le fichier est écrit.
 * Le cœur a déjà rogné le nom, choisi le dossier au besoin, écrit, marqué le
 * module enregistré et tenu le journal ; la vue pose la question du
 * remplacement et notifie. Le partage ne suit pas ici : la page appelle la
 * file de partage après une réponse vraie (la garde de fermeture, non).
 */
export function useEnregistrerEtude(): (demande: DemandeEnregistrement) => Promise<boolean> {
  const notifier = useNotifier();
  const requetes = useQueryClient();
  return useCallback(
    async ({ module, allerAuNom }) => {
      const t = traducteur('etudes');
      const echec = (detail: string) => {
        notifier({ ton: 'erreur', titre: t('parcours.etude_enregistrement_echec'), detail });
        return false;
      };
      let r: IssueEnregistrement;
      try {
        // La dernière saisie (validée par la perte du focus que Ctrl+S, un
        // clic de menu ou la garde de fermeture provoquent) arrive d'abord.
        await attendreModifications();
        r = await appeler('etudes.enregistrer', { module });
        if (r.issue === 'confirmerRemplacement') {
          const oui = await demanderConfirmation({
            titre: t('parcours.remplacer_titre'),
            message: t('parcours.remplacer_message', { nom: r.nom }),
            confirmer: t('parcours.remplacer_confirmer'),
            danger: true,
          });
          if (!oui) return false;
          r = await appeler('etudes.enregistrer', { module, remplacer: true });
        }
      } catch (e) {
        // Le pont lui-même a échoué : rien n'a été écrit, et le journal du cœur
        // ne l'a pas vu.
        const detail = texteErreur(e);
        journaliser('erreur', 'Étude', t('parcours.etude_enregistrement_echec'), detail).catch(() => {});
        return echec(detail);
      }
      switch (r.issue) {
        case 'sansNom':
          notifier({ ton: 'info', titre: t('parcours.enregistrement_sans_nom') });
          allerAuNom();
          return false;
        case 'ressourceEnLecture':
          notifier({ ton: 'info', titre: t('parcours.enregistrement_ressource_en_lecture') });
          return false;
        case 'sansDossier':
          notifier({ ton: 'info', titre: t('parcours.enregistrement_sans_dossier') });
          return false;
        case 'echec':
          return echec(r.detail);
        case 'enregistre':
          await requetes.invalidateQueries({ queryKey: ['etudes', 'liste'] });
          notifier({ ton: 'succes', titre: t('parcours.etude_enregistree_court', { nom: r.nom }), detail: r.chemin });
          return true;
        default:
          return false;
      }
    },
    [notifier, requetes],
  );
}

/** Montre le dossier d'études dans le gestionnaire de fichiers du bureau. */
export async function afficherDansExplorateur(): Promise<void> {
  await appeler('etudes.afficherDossier');
}
