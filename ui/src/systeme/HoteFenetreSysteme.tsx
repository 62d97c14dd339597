// La fenêtre « Système » : réglages et diagnostics dans une seule fenêtre à
// rail, ouverte sur un panneau par le contexte des fenêtres (menus, palette,
// barre d'état, garde du coffre).
import { useState } from 'react';
import { useFenetres, type IdFenetre } from '../services/fenetres';
import { CadreFenetre } from '../kit/CadreFenetre';
import { EntreeRail, GroupeRail } from '../kit/Rail';
import { useTraduction } from '../texte/catalogue';
import { PanneauApropos } from './PanneauApropos';
import { PanneauConnexion } from './PanneauConnexion';
import { PanneauJournal } from './PanneauJournal';
import { PanneauLexique } from './PanneauLexique';
import { PanneauParametres } from './PanneauParametres';

export const fenetresSysteme: readonly IdFenetre[] = ['parametres', 'connexion', 'journal', 'apropos', 'lexique'];

export const groupesRailSysteme: readonly { cle: string; titre: string; entrees: readonly IdFenetre[] }[] = [
  { cle: 'reglages', titre: 'groupe_reglages', entrees: ['parametres', 'connexion'] },
  { cle: 'diagnostic', titre: 'groupe_diagnostic', entrees: ['journal', 'apropos'] },
  { cle: 'reference', titre: 'groupe_reference', entrees: ['lexique'] },
];

// Titre de chaque panneau : espace de noms et clé.
const titresPanneaux: Record<IdFenetre, [string, string]> = {
  parametres: ['parametres', 'titre'],
  connexion: ['systeme', 'connexion.titre'],
  journal: ['systeme', 'journal.titre'],
  apropos: ['systeme', 'apropos.titre'],
  lexique: ['systeme', 'lexique.titre'],
};

const panneaux: Record<IdFenetre, () => React.JSX.Element> = {
  parametres: PanneauParametres,
  connexion: PanneauConnexion,
  journal: PanneauJournal,
  apropos: PanneauApropos,
  lexique: PanneauLexique,
};

export function HoteFenetreSysteme() {
  const { ouverte, fermer } = useFenetres();
  return <FenetreSysteme demandee={ouverte && fenetresSysteme.includes(ouverte) ? ouverte : null} onFermer={fermer} />;
}

export function FenetreSysteme({ demandee, onFermer }: { demandee: IdFenetre | null; onFermer: () => void }) {
  const t = useTraduction('systeme');
  const [affiche, definirAffiche] = useState<IdFenetre>(demandee ?? 'parametres');
  // Une nouvelle demande d'un panneau l'affiche, dès ce rendu ; le rail, lui,
  // change de panneau sans toucher à la demande.
  const [precedente, definirPrecedente] = useState(demandee);
  if (demandee !== precedente) {
    definirPrecedente(demandee);
    if (demandee) definirAffiche(demandee);
  }
  const titre = (id: IdFenetre) => t(titresPanneaux[id][1], { ns: titresPanneaux[id][0] });
  const Panneau = panneaux[affiche];
  return (
    <CadreFenetre
      ouverte={demandee !== null}
      onFermer={onFermer}
      titre={t('fenetre_titre')}
      titreCorps={titre(affiche)}
      largeur="min(920px, 94vw)"
      rail={groupesRailSysteme.map((g) => (
        <GroupeRail key={g.cle} titre={t(g.titre)}>
          {g.entrees.map((id) => (
            <EntreeRail key={id} active={id === affiche} onClick={() => definirAffiche(id)}>
              {titre(id)}
            </EntreeRail>
          ))}
        </GroupeRail>
      ))}
    >
      <div data-panneau={affiche} className="pt-[0.25rem]">
        <Panneau />
      </div>
    </CadreFenetre>
  );
}
