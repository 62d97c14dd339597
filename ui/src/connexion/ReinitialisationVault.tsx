// Réinitialisation du coffre, toujours après confirmation : elle efface la clé
// d'accès sans retour possible. Offerte par les paramètres et, sous le nom
// « Mot de passe oublié ? », par le dialogue de déverrouillage.
import { useState } from 'react';
import { DialogueConfirmation } from '../services/confirmation';
import { Bouton } from '../kit/Bouton';
import { useTraduction } from '../texte/catalogue';
import { useUnlockSession } from './coffre';

export function ReinitialisationVault({ libelle }: { libelle?: string }) {
  const t = useTraduction('parametres');
  const { reset } = useUnlockSession();
  const [ouverte, definirOuverte] = useState(false);
  return (
    <>
      <Bouton variante="secondaire" onClick={() => definirOuverte(true)}>
        {libelle ?? t('actions.reinitialiser_vault')}
      </Bouton>
      <DialogueConfirmation
        ouverte={ouverte}
        titre={t('confirmation_reset.titre')}
        message={t('confirmation_reset.description')}
        confirmer={t('confirmation_reset.confirmer')}
        danger
        // Un échec laisse la question ouverte, sans autre message.
        onConfirmer={() => void reset().then(() => definirOuverte(false), () => {})}
        onAnnuler={() => definirOuverte(false)}
      />
    </>
  );
}
