// Le partage tel que l'étape Site de chaque étude le pose : la case de
// confidentialité part au cœur comme une intention (le document est le sien,
// et son suivi marque l'étude modifiée), l'aperçu montre la fiche que le cœur
// bâtit pour l'étude qu'il tient à l'instant où on l'ouvre, telle qu'il l'écrit.
import { useState, type ComponentType } from 'react';
import { useNotifier } from '../services/notifications';
import { attendreModifications, intentionsEtude } from '../etudes/etude';
import { ApercuPartageMinireseau, ApercuPartagePvAutonome, ApercuPartagePvChamp, type ProprietesApercuPartage } from './apercus';
import { GroupePartage } from './GroupePartage';
import { lireApercu } from './partage';
import { texteErreur } from '../pont/pont';
import type { ModuleEtude } from '../pont/projections';
import type { ApercuEtude } from '../pont/commandes';

const apercus: Record<ModuleEtude, ComponentType<ProprietesApercuPartage>> = {
  minireseau: ApercuPartageMinireseau,
  'pv-autonome': ApercuPartagePvAutonome,
  'pv-champ': ApercuPartagePvChamp,
};

export function SectionPartage({ module, confidentielle }: { module: ModuleEtude; confidentielle: boolean }) {
  const notifier = useNotifier();
  const [apercu, definirApercu] = useState<ApercuEtude | null>(null);
  const signaler = (e: unknown) => notifier({ ton: 'erreur', titre: texteErreur(e) });

  const fixer = (c: boolean) => {
    void intentionsEtude(module).intention('fixerConfidentialite', { confidentielle: c }).catch(signaler);
  };
  // L'aperçu demandé juste après un clic sur la case (ou une saisie) attend
  // qu'elle soit arrivée au cœur, sinon il montrerait la fiche d'avant.
  const voir = () => {
    void attendreModifications().then(() => lireApercu(module)).then(definirApercu, signaler);
  };

  const Apercu = apercus[module];
  return (
    <>
      <GroupePartage confidentielle={confidentielle} onConfidentielle={fixer} onVoir={voir} />
      {apercu && (
        <Apercu
          ouverte
          onFermer={() => definirApercu(null)}
          rubriques={apercu.rubriques}
          confidentielle={apercu.confidentielle}
        />
      )}
    </>
  );
}
