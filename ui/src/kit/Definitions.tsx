import type { ReactNode } from 'react';

export type LigneDefinition = { cle: string; libelle: ReactNode; valeur: ReactNode };

/**
 * Liste à deux colonnes : libellé, valeur. Dans un panneau étroit (la fiche du
 * sélecteur de site à 1024 px), la colonne de libellés fixe ne laissait que
 * quelques pixels aux valeurs, coupées : la valeur passe alors sous son libellé.
 */
export function ListeDefinitions({ lignes }: { lignes: LigneDefinition[] }) {
  return (
    <dl className="@container m-0">
      {lignes.map((l) => (
        <div
          key={l.cle}
          className="grid grid-cols-1 gap-x-[1rem] gap-y-[0.125rem] border-b border-filet py-[0.5rem] last:border-b-0 @xs:grid-cols-[180px_minmax(0,1fr)]"
        >
          <dt className="text-note text-muted-foreground">{l.libelle}</dt>
          <dd className="m-0 text-note break-words text-foreground">{l.valeur}</dd>
        </div>
      ))}
    </dl>
  );
}

export type LigneTableauDefinitions = { cle: string; champs: [ReactNode, ReactNode, ReactNode] };

export const mesureDefinitions = { intitule: '14rem', valeur: '9.5rem' };

/** Tableau libellé / valeur / note. */
export function TableauDefinitions({
  lignes,
  mesure,
}: {
  lignes: LigneTableauDefinitions[];
  mesure?: { intitule: string; valeur: string };
}) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full border-collapse text-note">
        {mesure && (
          <colgroup>
            <col style={{ width: mesure.intitule }} />
            <col style={{ width: mesure.valeur }} />
            <col />
          </colgroup>
        )}
        <tbody>
          {lignes.map(({ cle, champs: [libelle, valeur, note] }) => (
            <tr key={cle} className="border-b border-filet align-top last:border-b-0">
              <td className={`py-[0.375rem] pr-[1.5rem] whitespace-nowrap text-muted-foreground ${mesure ? '' : 'w-px'}`}>
                {libelle}
              </td>
              <td className={`py-[0.375rem] pr-[1.5rem] whitespace-nowrap text-foreground ${mesure ? '' : 'w-px'}`}>
                {valeur}
              </td>
              <td className="py-[0.375rem] text-legende leading-[1.625] break-words text-muted-foreground">{note}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
