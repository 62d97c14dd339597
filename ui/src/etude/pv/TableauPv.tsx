// Tableau des vues PV : en-tête, première colonne à gauche, les autres à
// droite, chiffres alignés.
import type { ReactNode } from 'react';

export type CellulePv = ReactNode | { contenu: ReactNode; classe?: string };

function estCellule(c: CellulePv): c is { contenu: ReactNode; classe?: string } {
  return typeof c === 'object' && c !== null && 'contenu' in (c as object);
}

export function TableauPv({ colonnes, lignes }: { colonnes: string[]; lignes: { cle: string; cellules: CellulePv[] }[] }) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full border-collapse text-note tabular-nums">
        <thead>
          <tr className="border-b border-border">
            {colonnes.map((c, i) => (
              <th key={c} scope="col" className={`py-[0.375rem] pr-[1rem] font-medium text-muted-foreground ${i === 0 ? 'text-left' : 'text-right'}`}>
                {c}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {lignes.map((l) => (
            <tr key={l.cle} className="border-b border-filet last:border-b-0">
              {l.cellules.map((c, i) => (
                <td key={i} className={`py-[0.3rem] pr-[1rem] ${i === 0 ? 'text-left' : 'text-right whitespace-nowrap'} ${estCellule(c) ? (c.classe ?? '') : ''}`}>
                  {estCellule(c) ? c.contenu : c}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export type LigneDefinitionPv = { cle: string; champs: [ReactNode, ReactNode, ReactNode] };

/**
 * Libellé, valeur, note : les notes des vues PV sont des phrases, coupées
 * entre les mots (le tableau du kit coupe n'importe où, pour des identifiants).
 */
export function DefinitionsPv({ lignes }: { lignes: LigneDefinitionPv[] }) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full border-collapse text-note">
        <tbody>
          {lignes.map(({ cle, champs: [libelle, valeur, note] }) => (
            <tr key={cle} className="border-b border-filet align-top last:border-b-0">
              <td className="w-px py-[0.375rem] pr-[1.5rem] whitespace-nowrap text-muted-foreground">{libelle}</td>
              <td className="w-px py-[0.375rem] pr-[1.5rem] whitespace-nowrap text-foreground tabular-nums">{valeur}</td>
              <td className="py-[0.375rem] text-legende leading-[1.625] break-words text-muted-foreground">{note}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
