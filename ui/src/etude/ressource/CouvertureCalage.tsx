// Couverture du calage d'un point posé : statut (brut, couvert, hors
// domaine), schéma du domaine et fiche de couverture, tels que le cœur les
// établit depuis le verdict du point, le domaine et les réserves que les
// requêtes du site ont reçus.
import { Badge } from '../../kit/Badge';
import { FigureCoeur } from '../figures';
import { Rubrique } from '../../kit/Rubrique';
import { useTraduction } from '../../texte/catalogue';
import { useCouvertureCalage, type PointPose } from '../requetesSite';
import type { LigneFiche, ProjectionFiche } from '../../pont/commandes';

/** Pastille de couverture : teintée quand le site est couvert, cernée sinon. */
export function BadgeCouverture({ couvert, texte }: { couvert: boolean; texte: string }) {
  return <Badge ton={couvert ? 'primaire' : 'contour'}>{texte}</Badge>;
}

function Definitions({ lignes }: { lignes: LigneFiche[] }) {
  return (
    <dl className="m-0">
      {lignes.map((l) => (
        <div key={l.libelle} className="grid grid-cols-[11rem_1fr] gap-x-[0.75rem] border-b border-filet py-[0.375rem] last:border-b-0">
          <dt className="text-note text-muted-foreground">{l.libelle}</dt>
          <dd className="m-0 text-note">
            {l.valeur}
            {l.note && <span className="block text-legende text-muted-foreground">{l.note}</span>}
          </dd>
        </div>
      ))}
    </dl>
  );
}

/** La fiche de couverture d'un point couvert. */
export function FicheCouverture({ fiche }: { fiche: ProjectionFiche }) {
  return (
    <section aria-label={fiche.titre} className="flex min-w-0 flex-col gap-[0.5rem]">
      <h3 className="m-0 text-note font-semibold">{fiche.titre}</h3>
      <Definitions lignes={fiche.lignes} />
      {fiche.correction && (
        <>
          <h4 className="m-0 text-note font-semibold">{fiche.correction.titre}</h4>
          <p className="m-0 text-note text-muted-foreground">{fiche.correction.texte}</p>
          <table className="w-full border-collapse text-note">
            <thead>
              <tr>{fiche.correction.colonnes.map((c) => <th key={c} className="border-b border-border py-[0.25rem] text-left font-medium">{c}</th>)}</tr>
            </thead>
            <tbody>
              {fiche.correction.saisons.map((s) => (
                <tr key={s.libelle + s.mois} className="border-b border-filet">
                  <td className="py-[0.25rem]">{s.libelle}</td>
                  <td className="py-[0.25rem]">{s.mois}</td>
                  <td className="py-[0.25rem] text-right">{s.biais}</td>
                  <td className="py-[0.25rem] text-right">{s.k}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
      <h4 className="m-0 text-note font-semibold">{fiche.serie.titre}</h4>
      <Definitions lignes={fiche.serie.lignes} />
      {fiche.limites && (
        <>
          <h4 className="m-0 text-note font-semibold">{fiche.limites.titre}</h4>
          {fiche.limites.items.map((r) => (
            <p key={r.titre} className="m-0 text-note">
              <span className="font-medium">{r.titre}</span> {r.texte}
            </p>
          ))}
          {fiche.limites.sources && <p className="m-0 text-legende text-muted-foreground">{fiche.limites.sources}</p>}
        </>
      )}
    </section>
  );
}

/** Section « Couverture du calage » d'un point posé (ou à poser). */
export function CouvertureCalage({ point }: { point: PointPose | null }) {
  const t = useTraduction('etudes');
  const { verdict, section } = useCouvertureCalage(point);
  const c = section.data;
  let corps;
  // Le verdict en échec se dit en une phrase ; sa cause est sur la carte de ressource.
  if (verdict.isError) corps = <p className="m-0 text-note text-destructive">{t('nouvelle.erreur_verdict')}</p>;
  else if (!point) corps = <p className="m-0 text-note text-muted-foreground">{t('parcours.site_point_a_poser')}</p>;
  else if (section.isError) corps = <p className="m-0 text-note text-destructive">{(section.error as Error).message}</p>;
  else if (!c) corps = <p className="m-0 text-note text-muted-foreground">{t('parcours.site_poser_en_cours')}</p>;
  else
    corps = (
      <div className="grid gap-[1rem] min-[1100px]:grid-cols-2">
        <div className="flex min-w-0 flex-col gap-[0.5rem]">
          <div className="flex items-center gap-[0.5rem]">
            <BadgeCouverture couvert={c.etat === 'couvert'} texte={c.badge} />
            <span className="text-note font-medium">{c.titre}</span>
          </div>
          {c.lignes.map((l) => (
            <p key={l.texte} className={`m-0 text-note ${l.fort ? 'font-medium' : ''}`}>{l.texte}</p>
          ))}
          {c.sources && <p className="m-0 text-legende text-muted-foreground">{c.sources}</p>}
          <FigureCoeur source={c.schema} initiale={328} />
          <p className="m-0 text-legende text-muted-foreground">{c.legendeSchema}</p>
        </div>
        {c.fiche && <FicheCouverture fiche={c.fiche} />}
      </div>
    );
  return <Rubrique titre={t('parcours.site_couverture_titre')}>{corps}</Rubrique>;
}
