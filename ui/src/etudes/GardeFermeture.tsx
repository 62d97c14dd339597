// La garde de fermeture. La plateforme retient la demande de fermeture de la
// fenêtre (croix, Alt+F4, « Quitter ») tant qu'une étude a des modifications
// non enregistrées, et envoie « fenetre.fermetureDemandee » avec les modules
// modifiés, dans l'ordre du registre, et le nom de leur étude. La garde pose
// la question ; la fenêtre ne part que par « fenetre.detruire ». Quand la
// personne a déjà choisi « Enregistrer » à la question native (posée par la
// plateforme parce que la vue tardait à répondre), l'événement porte
// `enregistrer` : la garde enregistre sans reposer la question.
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useRef, useState } from 'react';
import { journaliser } from '../services/journal';
import { classesBouton } from '../kit/Bouton';
import {
  AlertDialog,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from '../kit/primitives/alert-dialog';
import { appeler, ecouter, texteErreur } from '../pont/pont';
import { useTraduction } from '../texte/catalogue';
import { attendreModifications, intentionsEtude } from './etude';
import { useEnregistrerEtude } from './fichiers';
import { clesLibellesModules, routesModules } from './modules';
import type { ModuleEtude } from '../pont/projections';

export type ModuleAEnregistrer = { module: ModuleEtude; nom: string };

export const evenementFermeture = 'fenetre.fermetureDemandee';
// Avant de juger, la plateforme demande à la vue de valider le champ actif
// (la croix et Alt+F4 ne lui ôtent pas le focus) et d'attendre les saisies
// parties vers le cœur ; la vue répond par « fenetre.saisiesVidees ».
export const evenementViderSaisies = 'fenetre.viderSaisies';

export function GardeFermeture() {
  const t = useTraduction();
  const naviguer = useNavigate();
  const enregistrer = useEnregistrerEtude();
  const [liste, definirListe] = useState<ModuleAEnregistrer[] | null>(null);
  const [enCours, definirEnCours] = useState(false);
  // L'écoute est posée une fois : elle joint l'enregistrement du moment par
  // une référence, et sait sans attendre un rendu qu'il en tourne déjà un.
  const toutEnregistrerCourant = useRef<(modules: ModuleAEnregistrer[]) => Promise<void>>(async () => {});
  const enregistrementEnCours = useRef(false);

  useEffect(
    () =>
      ecouter(evenementFermeture, (d) => {
        const { modules, enregistrer: dejaChoisi } = (d ?? {}) as { modules?: ModuleAEnregistrer[]; enregistrer?: boolean };
        if (!Array.isArray(modules) || modules.length === 0) return;
        // Une nouvelle demande pendant que la question est posée remplace la liste.
        definirListe(modules);
        if (dejaChoisi && !enregistrementEnCours.current) void toutEnregistrerCourant.current(modules);
      }),
    [],
  );

  useEffect(
    () =>
      ecouter(evenementViderSaisies, () => {
        const actif = document.activeElement;
        if (actif instanceof HTMLElement) actif.blur();
        // Comme pour Ctrl+S : la validation partie de la perte du focus est
        // suivie au tour suivant de la boucle, puis attendue.
        void new Promise((fin) => setTimeout(fin, 0))
          .then(attendreModifications)
          .then(() => appeler('fenetre.saisiesVidees'))
          .catch((e) => journaliser('erreur', 'Application', t('fermeture.garde_echec'), texteErreur(e)).catch(() => {}));
      }),
    [t],
  );

  const detruire = () =>
    appeler('fenetre.detruire').catch((e) => {
      journaliser('erreur', 'Application', t('fermeture.garde_echec'), texteErreur(e)).catch(() => {});
    });

  const nommer = (m: ModuleAEnregistrer, dansLaListe: boolean) =>
    t('fermeture.etude', {
      nom: m.nom ? t('fermeture.nommee', { nom: m.nom }) : t(dansLaListe ? 'fermeture.sans_nom_liste' : 'fermeture.sans_nom'),
      module: t(clesLibellesModules[m.module]),
    });

  const toutEnregistrer = async (modules: ModuleAEnregistrer[]) => {
    enregistrementEnCours.current = true;
    definirEnCours(true);
    for (const { module } of modules) {
      const ok = await enregistrer({
        module,
        allerAuNom: () => {
          void intentionsEtude(module)
            .intention('choisirEtape', { etape: 'site' })
            .catch(() => {});
          void naviguer({ to: routesModules[module] });
        },
      });
      if (!ok) {
        // L'enregistrement a déjà dit pourquoi ; la fenêtre reste.
        enregistrementEnCours.current = false;
        definirEnCours(false);
        definirListe(null);
        return;
      }
    }
    await detruire();
    enregistrementEnCours.current = false;
    definirEnCours(false);
    definirListe(null);
  };
  useEffect(() => {
    toutEnregistrerCourant.current = toutEnregistrer;
  });

  const fermer = () => {
    if (!enCours) definirListe(null);
  };

  return (
    <AlertDialog open={liste !== null} onOpenChange={(o) => !o && fermer()}>
      <AlertDialogContent
        data-garde-fermeture=""
        className="gap-0 overflow-hidden p-0"
        onEscapeKeyDown={(e) => {
          if (enCours) e.preventDefault();
        }}
      >
        <AlertDialogHeader className="px-[1.25rem] pt-[1.125rem] pb-[1rem]">
          <AlertDialogTitle>{t('fermeture.titre')}</AlertDialogTitle>
          <AlertDialogDescription asChild>
            <div className="text-foreground/85">
              {liste && liste.length === 1 && <p className="m-0">{t('fermeture.une', { etude: nommer(liste[0], false) })}</p>}
              {liste && liste.length > 1 && (
                <>
                  <p className="m-0">{t('fermeture.plusieurs')}</p>
                  <ul className="mt-[0.5rem] mb-0 list-disc pl-[1.25rem]">
                    {liste.map((m) => (
                      <li key={m.module}>{nommer(m, true)}</li>
                    ))}
                  </ul>
                </>
              )}
            </div>
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter className="border-t border-filet bg-entete px-[1.25rem] py-[0.75rem]">
          <button type="button" className={classesBouton('secondaire')} disabled={enCours} onClick={fermer}>
            {t('modale.annuler')}
          </button>
          <button type="button" className={classesBouton('secondaire')} disabled={enCours} onClick={() => void detruire()}>
            {t('fermeture.ne_pas_enregistrer')}
          </button>
          <button
            type="button"
            className={classesBouton('principal')}
            disabled={enCours}
            onClick={() => liste && void toutEnregistrer(liste)}
          >
            {t('fermeture.enregistrer')}
          </button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
