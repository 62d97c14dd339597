// Les aperçus « Ce qui est partagé » : la fiche exacte que le prochain
// enregistrement mettrait en file, champ par champ et en français. Le cœur
// bâtit la fiche et en écrit les rubriques (core/partage/apercus.h) ; ces
// fenêtres ne font que les poser, sans rien lire de la fiche elle-même.
import { CadreFenetre } from '../kit/CadreFenetre';
import { TableauDefinitions, type LigneTableauDefinitions } from '../kit/Definitions';
import { SousSection } from '../etude/formulaire';
import { useTraduction } from '../texte/catalogue';
import type { BlocResultat, RubriqueResultat } from '../pont/commandes';

export type ProprietesApercuPartage = {
  ouverte: boolean;
  onFermer: () => void;
  /** Les rubriques que le cœur a écrites pour la fiche, au moment de l'ouverture. */
  rubriques: RubriqueResultat[];
  confidentielle: boolean;
};

export const mesureColonnes = { intitule: '215px', valeur: '220px' };

function lignesApercu(bloc: Extract<BlocResultat, { type: 'definitions' }>): LigneTableauDefinitions[] {
  return bloc.lignes.map((l, i) => ({ cle: `${i}-${l.libelle}`, champs: [l.libelle, l.valeur, l.note] }));
}

function BlocApercu({ bloc }: { bloc: BlocResultat }) {
  if (bloc.type === 'definitions') return <TableauDefinitions lignes={lignesApercu(bloc)} mesure={mesureColonnes} />;
  // Un aperçu ne porte que des tables et, pour des résultats absents, une phrase.
  if (bloc.type === 'ligne') return <p className="m-0 text-note text-muted-foreground">{bloc.texte}</p>;
  return null;
}

function CadreApercu({
  ouverte,
  onFermer,
  confidentielle,
  largeur,
  jamais,
  rubriques,
}: {
  ouverte: boolean;
  onFermer: () => void;
  confidentielle: boolean;
  largeur: string;
  jamais: string;
  rubriques: RubriqueResultat[];
}) {
  const t = useTraduction();
  return (
    <CadreFenetre
      ouverte={ouverte}
      onFermer={onFermer}
      titre={t('partage.fenetre_titre')}
      sousTitre={t('partage.fenetre_sous_titre')}
      largeur={largeur}
    >
      <div data-apercu-partage className="flex flex-col gap-[0.75rem]">
        {confidentielle ? (
          <p className="m-0 text-corps">{t('partage.fenetre_confidentielle')}</p>
        ) : (
          // Les sections défilent seules : la note de bas (deux lignes pour le
          // mini-réseau) doit tenir avec elles dans le corps de la fenêtre, qui
          // défilerait sinon à son tour, deux barres l'une dans l'autre.
          <div className="flex max-h-[min(62vh,calc(70vh-5.5rem))] flex-col gap-[0.75rem] overflow-y-auto">
            {rubriques.map((r, i) => (
              <SousSection key={`${i}-${r.titre}`} titre={r.titre}>
                {r.blocs.map((b, j) => (
                  <BlocApercu key={j} bloc={b} />
                ))}
              </SousSection>
            ))}
          </div>
        )}
        <p className="m-0 text-legende text-muted-foreground">{jamais}</p>
      </div>
    </CadreFenetre>
  );
}

export function ApercuPartagePvAutonome(p: ProprietesApercuPartage) {
  const t = useTraduction();
  return <CadreApercu {...p} largeur="min(720px, 92vw)" jamais={t('partage.jamais')} />;
}

export function ApercuPartagePvChamp(p: ProprietesApercuPartage) {
  const t = useTraduction();
  return <CadreApercu {...p} largeur="min(760px, 92vw)" jamais={t('partage.jamais')} />;
}

export function ApercuPartageMinireseau(p: ProprietesApercuPartage) {
  const t = useTraduction();
  return <CadreApercu {...p} largeur="min(760px, 92vw)" jamais={t('partage.jamais_minireseau')} />;
}
