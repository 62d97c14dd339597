// Provisoire : la fenêtre système (paramètres, connexion, journal, à propos,
// lexique) arrive avec ses panneaux ; d'ici là, elle s'ouvre vide sur le
// panneau demandé, pour que les menus et le contexte des fenêtres servent.
import { useFenetres, type IdFenetre } from '../cadre/fenetres';
import { CadreFenetre } from '../kit/CadreFenetre';
import { useTraduction } from '../texte/catalogue';

const titres: Record<IdFenetre, string> = {
  parametres: 'palette.e_parametres',
  connexion: 'palette.e_connexion',
  journal: 'palette.e_journal',
  apropos: 'palette.e_a_propos',
  lexique: 'palette.e_lexique',
};

export function HoteFenetreSysteme() {
  const { ouverte, fermer } = useFenetres();
  const t = useTraduction();
  return (
    <CadreFenetre ouverte={ouverte !== null} onFermer={fermer} titre={ouverte ? t(titres[ouverte]) : ''}>
      <div data-fenetre-systeme={ouverte ?? ''} />
    </CadreFenetre>
  );
}
