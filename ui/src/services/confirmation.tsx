// Confirmation globale : une question à la fois, posée dans un dialogue
// d'alerte modal, à laquelle on répond par une promesse. État de module, pour
// que tout code (même hors écran) puisse demander.
import { useSyncExternalStore } from 'react';
import { useTraduction } from '../texte/catalogue';
import { classesBouton } from '../kit/Bouton';
import { fusionnerClasses } from '../kit/classes';
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from '../kit/primitives/alert-dialog';

export type DemandeConfirmation = {
  titre: string;
  message: string;
  confirmer: string;
  danger?: boolean;
};

type EnAttente = { demande: DemandeConfirmation; resoudre: (r: boolean) => void };

let enAttente: EnAttente | null = null;
const ecouteurs = new Set<() => void>();
const prevenir = () => ecouteurs.forEach((e) => e());

export function demanderConfirmation(demande: DemandeConfirmation): Promise<boolean> {
  // La question la plus récente l'emporte : la précédente répond « non ».
  enAttente?.resoudre(false);
  return new Promise<boolean>((resoudre) => {
    enAttente = { demande, resoudre };
    prevenir();
  });
}

export function repondreConfirmation(reponse: boolean): void {
  const courante = enAttente;
  enAttente = null;
  prevenir();
  courante?.resoudre(reponse);
}

const abonner = (e: () => void) => {
  ecouteurs.add(e);
  return () => ecouteurs.delete(e);
};

export const stylesConfirmation = {
  contenu: 'gap-0 p-0 overflow-hidden',
  entete: 'px-[1.25rem] pt-[1.125rem] pb-[1rem]',
  message: 'text-foreground/85',
  pied: 'bg-entete border-t border-filet px-[1.25rem] py-[0.75rem]',
};

export type ProprietesDialogueConfirmation = {
  ouverte: boolean;
  titre: string;
  message: string;
  confirmer: string;
  danger?: boolean;
  onConfirmer: () => void;
  onAnnuler: () => void;
};

export function DialogueConfirmation({
  ouverte,
  titre,
  message,
  confirmer,
  danger = false,
  onConfirmer,
  onAnnuler,
}: ProprietesDialogueConfirmation) {
  const t = useTraduction();
  return (
    <AlertDialog open={ouverte} onOpenChange={(o) => !o && onAnnuler()}>
      <AlertDialogContent className={stylesConfirmation.contenu}>
        <AlertDialogHeader className={stylesConfirmation.entete}>
          <AlertDialogTitle>{titre}</AlertDialogTitle>
          <AlertDialogDescription className={stylesConfirmation.message}>{message}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter className={stylesConfirmation.pied}>
          <AlertDialogCancel className={classesBouton('secondaire')}>{t('modale.annuler')}</AlertDialogCancel>
          {/* Le bouton de confirmation ne ferme pas le dialogue : son propriétaire le fait. */}
          <button
            type="button"
            data-confirmer=""
            className={fusionnerClasses(classesBouton(danger ? 'danger' : 'principal'))}
            onClick={onConfirmer}
          >
            {confirmer}
          </button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}

export function HoteConfirmation() {
  const courante = useSyncExternalStore(abonner, () => enAttente);
  const d = courante?.demande;
  return (
    <DialogueConfirmation
      ouverte={!!courante}
      titre={d?.titre ?? ''}
      message={d?.message ?? ''}
      confirmer={d?.confirmer ?? ''}
      danger={d?.danger}
      onConfirmer={() => repondreConfirmation(true)}
      onAnnuler={() => repondreConfirmation(false)}
    />
  );
}
