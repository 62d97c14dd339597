// Le partage vu de la vue : l'état que le cœur tient (avis lu, file chargée),
// l'avis montré une fois, et les deux intentions que les pages envoient. La
// file, ses fiches et leur livraison vivent dans le cœur ; la vue ne bâtit
// jamais une fiche, elle demande au cœur celle de l'étude qu'il tient.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { Bouton } from '../kit/Bouton';
import { CadreFenetre } from '../kit/CadreFenetre';
import { appeler, ecouter, texteErreur } from '../pont/pont';
import { traducteur, useTraduction } from '../texte/catalogue';
import { journaliser } from '../services/journal';
import { useUnlockSession } from '../connexion/coffre';
import { useFenetres } from '../services/fenetres';
import type { ModuleEtude } from '../pont/projections';
import type { ApercuEtude, EtatPartage } from '../pont/commandes';

export type ValeurPartage = {
  avisLu: boolean;
  lireAvis: () => Promise<void>;
  /** Après un enregistrement réussi depuis la page : la fiche, ou le retrait d'une étude confidentielle. */
  partager: (module: ModuleEtude) => Promise<void>;
};

/** Hors du fournisseur : inerte, l'avis ne s'affiche pas. */
export const partageParDefaut: ValeurPartage = {
  avisLu: true,
  lireAvis: async () => {},
  partager: async () => {},
};

const PartageContext = createContext<ValeurPartage>(partageParDefaut);

/** La fiche qu'enregistrer l'étude du module mettrait en file, à cet instant. */
export function lireApercu(module: ModuleEtude): Promise<ApercuEtude> {
  return appeler('partage.apercu', { module });
}

// Nom imposé par le contrat du partage, d'où l'anglais.
export function PartageContextProvider({ children }: { children?: ReactNode }) {
  const { etat } = useUnlockSession();
  const [partage, definirPartage] = useState<EtatPartage | null>(null);
  const ouvert = etat.phase === 'unlocked';
  useEffect(() => {
    let actif = true;
    let recu = false;
    const fin = ecouter('partage.changement', (d) => {
      recu = true;
      definirPartage(d as EtatPartage);
    });
    // Relu à chaque phase : la réponse de départ ne remplace pas un état poussé depuis.
    appeler('partage.etat').then(
      (e) => actif && !recu && definirPartage(e),
      () => {},
    );
    return () => {
      actif = false;
      fin();
    };
  }, [ouvert]);

  const lireAvis = useCallback(async () => {
    definirPartage(await appeler('partage.lireAvis'));
  }, []);
  const partager = useCallback(async (module: ModuleEtude) => {
    definirPartage(await appeler('partage.mettreEnFile', { module }));
  }, []);
  // Coffre fermé ou file pas encore chargée : l'avis ne doit pas paraître.
  const avisLu = !ouvert || !partage || !partage.chargee || partage.avisLu;
  const valeur = useMemo<ValeurPartage>(() => ({ avisLu, lireAvis, partager }), [avisLu, lireAvis, partager]);
  return <PartageContext.Provider value={valeur}>{children}</PartageContext.Provider>;
}

// Nom imposé par le contrat du partage, d'où l'anglais.
export function usePartage(): ValeurPartage {
  return useContext(PartageContext);
}

/**
 * L'accroche qu'une page d'étude passe à ses actions de fichier : après un
 * enregistrement réussi depuis la page, le cœur met en file la fiche de
 * l'étude, ou son retrait si elle est confidentielle. Le fichier est écrit
 * quoi qu'il arrive ici ; une file que le coffre refuse d'écrire le dit au
 * journal, et le prochain enregistrement la redonne.
 */
export function usePartagerApresEnregistrement(module: ModuleEtude): () => void {
  const { partager } = usePartage();
  return useCallback(() => {
    partager(module).catch((e: unknown) => {
      const detail = texteErreur(e);
      journaliser('erreur', 'Partage', traducteur()('partage.journal_echec'), detail).catch(() => {});
    });
  }, [partager, module]);
}

/**
 * L'avis de partage, une fois, tant qu'il n'est pas lu ; le fermer autrement
 * le cache jusqu'au prochain démarrage. Il attend que la fenêtre « Système »
 * soit fermée : au premier démarrage, elle s'ouvre pour créer le coffre, et
 * deux fenêtres l'une sur l'autre laisseraient l'une sans clavier.
 */
export function AvisPartage() {
  const t = useTraduction();
  const { avisLu, lireAvis } = usePartage();
  const { ouverte: fenetreSysteme } = useFenetres();
  const [ferme, definirFerme] = useState(false);
  const [enCours, definirEnCours] = useState(false);
  return (
    <CadreFenetre
      ouverte={!avisLu && !ferme && fenetreSysteme === null}
      onFermer={() => definirFerme(true)}
      titre={t('partage.avis_titre')}
      actions={
        <Bouton
          variante="principal"
          disabled={enCours}
          onClick={() => {
            definirEnCours(true);
            void lireAvis().finally(() => definirEnCours(false));
          }}
        >
          {t('partage.avis_compris')}
        </Bouton>
      }
    >
      <div className="flex flex-col gap-[0.75rem] text-corps leading-[1.6]" data-avis-partage>
        <p className="m-0">{t('partage.avis_1')}</p>
        <p className="m-0">{t('partage.avis_2')}</p>
        <p className="m-0">{t('partage.avis_3')}</p>
      </div>
    </CadreFenetre>
  );
}
