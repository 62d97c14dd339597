// Dessin des rubriques qu'envoie le cœur : chaque bloc a sa pièce du kit ;
// aucun nombre n'est formaté ni calculé ici.
import type { ReactNode } from 'react';
import { Bouton } from '../../kit/Bouton';
import { BulleAide } from '../../kit/BulleAide';
import { fusionnerClasses } from '../../kit/classes';
import { mesureDefinitions, TableauDefinitions } from '../../kit/Definitions';
import { FigureCoeur } from '../figures';
import { Rubrique } from '../../kit/Rubrique';
import type { BlocResultat, RubriqueResultat, SourceFigureResultat, Ton } from '../../pont/commandes';

/** Ce que les blocs peuvent déclencher sur la page : aller à une étape, ouvrir les coûts… */
export type ActionsResultats = {
  aller?: (etape: string) => void;
  /** Boutons d'action de page par nom : "couts", "simulation". */
  actions?: Partial<Record<string, () => void>>;
};

export const classesTon: Record<Ton, string> = {
  normal: 'text-foreground',
  erreur: 'text-err',
  vigilance: 'text-vigilance',
  attenue: 'text-muted-foreground',
};

// Largeur de départ du kit : celle de l'export, tenue avant la première mesure.
function largeurInitiale(nom: string) {
  if (nom === 'nappe' || nom === 'carte') return 560;
  if (nom === 'semaine') return 760;
  return 640;
}

export function FigureResultat({ source }: { source: SourceFigureResultat }) {
  return <FigureCoeur source={source} initiale={largeurInitiale(source.nom)} />;
}

/** Paragraphe d'avis qui qualifie tout un résultat : filet de vigilance à gauche. */
export function AvisResultat({ children }: { children: ReactNode }) {
  return (
    <p data-avis="" className="m-0 max-w-[860px] border-l-2 border-vigilance py-[0.125rem] pl-[0.75rem] text-note text-foreground">
      {children}
    </p>
  );
}

function Lien({ children, onClick }: { children: ReactNode; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="cursor-pointer border-0 bg-transparent p-0 text-left text-primary underline-offset-2 hover:underline"
    >
      {children}
    </button>
  );
}

function Bloc({ bloc, actions }: { bloc: BlocResultat; actions: ActionsResultats }) {
  switch (bloc.type) {
    case 'definitions':
      return (
        <TableauDefinitions
          mesure={mesureDefinitions}
          lignes={bloc.lignes.map((l, i) => ({
            cle: `${i}-${l.libelle}`,
            champs: [
              l.libelle,
              l.valeur,
              l.aide ? (
                <>
                  {l.note}
                  <BulleAide texte={l.aide} enLigne />
                </>
              ) : (
                l.note
              ),
            ],
          }))}
        />
      );
    case 'tableau':
      // Le défilement latéral se fait dans un bloc ordinaire : posé
      // directement dans la colonne flexible de la rubrique, WebKit ne compte
      // pas la barre de défilement dans sa hauteur et rogne la dernière ligne.
      return (
        <div>
          <div className="overflow-x-auto">
          <table className="border-collapse text-note">
            <thead>
              <tr>
                {bloc.colonnes.map((c, i) => (
                  <th
                    key={i}
                    scope="col"
                    // Les titres se replient (« Irradiation, kWh/m²/j ») : à 1024 px,
                    // les douze mois et leurs onze colonnes tiennent sans défilement.
                    className={fusionnerClasses(
                      'border border-border bg-muted px-[0.375rem] py-[0.25rem] align-bottom font-medium text-muted-foreground',
                      c.nombre ? 'text-right' : 'text-left',
                    )}
                  >
                    {c.titre}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {bloc.lignes.map((l, i) => (
                <tr key={i} className={l.moyen ? 'font-medium' : undefined}>
                  {l.cellules.map((c, j) => {
                    const colonne = bloc.colonnes[j];
                    const aller = c.etape && actions.aller ? () => actions.aller?.(c.etape as string) : undefined;
                    return (
                      <td
                        key={j}
                        style={colonne?.largeurMax ? { maxWidth: colonne.largeurMax } : undefined}
                        className={fusionnerClasses(
                          'border border-border px-[0.375rem] py-[0.25rem] align-top',
                          // Un nombre garde ses groupes (espaces insécables) ; seule une
                          // précision entre parenthèses (« 14,7 % (2017) ») passe à la ligne
                          // quand la largeur manque.
                          colonne?.nombre ? 'text-right tabular-nums' : 'text-left',
                          !colonne?.largeurMax && !colonne?.nombre && 'whitespace-nowrap',
                          classesTon[c.ton ?? 'normal'],
                          c.moyen && 'font-medium',
                        )}
                      >
                        {aller ? <Lien onClick={aller}>{c.texte}</Lien> : c.texte}
                      </td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
          </div>
        </div>
      );
    case 'figure':
      return <FigureResultat source={bloc.source} />;
    case 'avis':
      return <AvisResultat>{bloc.texte}</AvisResultat>;
    case 'ligne':
      return <p className={fusionnerClasses('m-0 max-w-[72ch] text-note', classesTon[bloc.ton])}>{bloc.texte}</p>;
    case 'bouton': {
      const action = actions.actions?.[bloc.action];
      if (!action) return null;
      return (
        <div>
          <Bouton variante={bloc.primaire ? 'principal' : 'secondaire'} onClick={action}>
            {bloc.libelle}
          </Bouton>
        </div>
      );
    }
    case 'qualification':
      return (
        <>
          <p className="m-0 max-w-[72ch] text-note">{bloc.phrase}</p>
          <ul className="m-0 flex list-none flex-col p-0" data-qualification="">
            {bloc.maillons.map((m) => (
              <li key={m.maillon} className="border-b border-filet py-[0.375rem] text-note last:border-b-0">
                <span className="text-foreground">{m.libelle}</span>{' '}
                <span className={m.niveau === 'absent' ? 'text-vigilance' : 'text-muted-foreground'}>{m.texteNiveau}</span>
                {m.substitution && <span className="block text-legende text-muted-foreground">{m.substitution}</span>}
              </li>
            ))}
          </ul>
        </>
      );
  }
}

/** Une rubrique du cœur ; sans titre, ses blocs sont posés sans cadre. */
export function RubriqueResultatVue({ rubrique, actions }: { rubrique: RubriqueResultat; actions: ActionsResultats }) {
  const blocs = rubrique.blocs.map((b, i) => <Bloc key={i} bloc={b} actions={actions} />);
  if (!rubrique.titre) return <div className="flex flex-col gap-[0.625rem]">{blocs}</div>;
  return (
    <Rubrique titre={rubrique.titre} detail={rubrique.detail || undefined} large={rubrique.large}>
      {blocs}
    </Rubrique>
  );
}
