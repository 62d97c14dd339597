// Provenance de la ressource, onglet de l'inspecteur : d'où vient chaque
// pièce du fichier que lit le calcul. Le cœur écrit chaque ligne ; l'onglet
// ne fait que les poser, une section sous l'autre (l'inspecteur n'a que
// 560 px au plus).
import { fusionnerClasses } from '../../kit/classes';
import type { BlocProvenance, ProjectionMinireseau } from '../../pont/projections';

function Bloc({ bloc }: { bloc: BlocProvenance }) {
  switch (bloc.type) {
    case 'texte':
      return <p className={fusionnerClasses('m-0 text-note', bloc.discret && 'text-muted-foreground')}>{bloc.texte}</p>;
    case 'intertitre':
      return (
        <div className="flex flex-col gap-[0.125rem]">
          <p className="m-0 text-note font-medium">{bloc.texte}</p>
          {bloc.detail && <p className="m-0 text-legende text-muted-foreground">{bloc.detail}</p>}
        </div>
      );
    case 'tableau':
      return (
        // Colonnes fixes : un identifiant sans espace (série, édition) se
        // coupe où il faut au lieu d'écraser ses voisines.
        <table className="w-full table-fixed border-collapse text-note">
          <colgroup>
            <col className="w-[30%]" />
            <col className="w-[36%]" />
            <col />
          </colgroup>
          <tbody>
            {bloc.lignes.map((l, i) => (
              <tr key={i} className="border-b border-filet last:border-b-0">
                <td className="py-[0.25rem] pr-[0.75rem] align-top text-muted-foreground">{l.libelle}</td>
                <td className="py-[0.25rem] pr-[0.75rem] align-top tabular-nums [overflow-wrap:anywhere]">{l.valeur}</td>
                <td className="py-[0.25rem] align-top text-legende text-muted-foreground">{l.source ?? ''}</td>
              </tr>
            ))}
          </tbody>
        </table>
      );
    case 'mois':
      return (
        <div className="flex flex-col gap-[0.25rem]">
          <p className="m-0 text-legende text-muted-foreground">
            {bloc.intitule}, {bloc.unite}
          </p>
          <div className="grid grid-cols-12 gap-[0.25rem] text-center text-legende">
            {bloc.mois.map((m, i) => (
              <div key={i} className="flex min-w-0 flex-col">
                <span className="text-muted-foreground">{m.lettre}</span>
                <span className="tabular-nums">{m.valeur}</span>
              </div>
            ))}
          </div>
        </div>
      );
    case 'saisons':
      return (
        <table className="w-full border-collapse text-note">
          <tbody>
            {bloc.saisons.map((s, i) => (
              <tr key={i} className="border-b border-filet last:border-b-0">
                <td className="py-[0.25rem] pr-[0.75rem]">{s.libelle}</td>
                <td className="py-[0.25rem] pr-[0.75rem] text-muted-foreground">{s.mois}</td>
                <td className="py-[0.25rem] text-right tabular-nums">{s.biais}</td>
              </tr>
            ))}
          </tbody>
        </table>
      );
  }
}

export function PanneauProvenance({ p }: { p: ProjectionMinireseau }) {
  const prov = p.provenance;
  if ('vide' in prov) {
    return (
      <div className="flex flex-col gap-[0.25rem]">
        <p className="m-0 text-note font-medium">{prov.vide.titre}</p>
        <p className="m-0 text-note text-muted-foreground">{prov.vide.detail}</p>
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-[0.75rem]" data-provenance="">
      {prov.sections.map((s) => (
        <section
          key={s.cle}
          data-section={s.cle}
          data-large={s.large ? '' : undefined}
          className="flex min-w-0 flex-col gap-[0.375rem] border-t border-filet pt-[0.5rem]"
        >
          <h3 className="m-0 text-note font-semibold">{s.titre}</h3>
          {s.aide && <p className="m-0 text-legende text-muted-foreground">{s.aide}</p>}
          {s.blocs.map((b, i) => (
            <Bloc key={i} bloc={b} />
          ))}
          {s.messages.map((m, i) => (
            <p key={`m${i}`} className="m-0 text-legende text-muted-foreground">
              {m}
            </p>
          ))}
        </section>
      ))}
    </div>
  );
}
