// Inspecteur de la ressource : panneau latéral à trois onglets (climatologie
// et calage, profil de la séquence, provenance fournie par l'écran). Chaque
// ouverture repart sur la climatologie.
import { X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { BoutonIcone } from '../../kit/Bouton';
import { FigureCoeur } from '../figures';
import { ContenuOnglet, ListeOnglets, Onglet, Onglets } from '../../kit/primitives/tabs';
import { useTraduction } from '../../texte/catalogue';
import { useInspecteurClimatologie } from '../requetesSite';

type Volet = 'climatologie' | 'sequence' | 'provenance';

export function InspecteurClimatologie({
  ouvert,
  fermer,
  poignee,
  provenance,
}: {
  ouvert: boolean;
  fermer: () => void;
  poignee: string | null;
  provenance: ReactNode;
}) {
  if (!ouvert) return null;
  // Monté à chaque ouverture : l'onglet choisi la dernière fois est oublié.
  return <PanneauInspecteur fermer={fermer} poignee={poignee} provenance={provenance} />;
}

function PanneauInspecteur({ fermer, poignee, provenance }: { fermer: () => void; poignee: string | null; provenance: ReactNode }) {
  const t = useTraduction('etudes');
  const tc = useTraduction();
  const [volet, definirVolet] = useState<Volet>('climatologie');
  const requete = useInspecteurClimatologie(poignee);
  const p = requete.data;
  // Au plus la hauteur de la fenêtre moins 4 rem, et jamais plus que la zone
  // sous le bandeau moins son décalage : le bas du panneau reste en vue, au
  // lieu de passer sous la barre d'état.
  return (
    <aside
      data-inspecteur=""
      aria-label={t('parcours.ressource_detail')}
      className="sticky top-[2rem] flex max-h-[min(calc(100vh-4rem),calc(var(--hauteur-zone)-2rem))] w-[min(560px,42vw)] shrink-0 flex-col overflow-y-auto border-l border-border bg-card"
    >
      <header className="flex items-center justify-between bg-primary px-[0.75rem] py-[0.375rem] text-primary-foreground">
        <h2 className="m-0 text-section font-semibold">{t('parcours.ressource_detail')}</h2>
        <BoutonIcone icone={X} libelle={tc('modale.fermer')} onClick={fermer}
          className="text-primary-foreground hover:bg-white/15" />
      </header>
      <Onglets value={volet} onValueChange={(v) => definirVolet(v as Volet)} className="flex flex-col gap-[0.75rem] p-[0.75rem]">
        <ListeOnglets>
          <Onglet value="climatologie">{t('parcours.inspecteur_volet_climatologie')}</Onglet>
          <Onglet value="sequence">{t('parcours.inspecteur_volet_sequence')}</Onglet>
          <Onglet value="provenance">{t('parcours.inspecteur_volet_provenance')}</Onglet>
        </ListeOnglets>
        {requete.isError && <p className="m-0 text-note text-destructive">{(requete.error as Error).message}</p>}
        <ContenuOnglet value="climatologie">
          <section aria-label={t('parcours.inspecteur_aria_climatologie')} className="flex flex-col gap-[0.5rem]">
            <p className="m-0 text-note text-muted-foreground">{t('parcours.inspecteur_climatologie_note')}</p>
            {p && (p.climatologie ? <FigureCoeur source={p.climatologie} initiale={480} /> :
              <p className="m-0 text-note">{t('parcours.inspecteur_climatologie_absente')}</p>)}
          </section>
          {p && p.saisons.length > 0 && (
            <section aria-label={t('parcours.calage_intitule')} className="mt-[1rem]">
              <h3 className="m-0 mb-[0.375rem] text-note font-semibold">{t('parcours.calage_intitule')}</h3>
              <table className="w-full border-collapse text-note">
                <tbody>
                  {p.saisons.map((s) => (
                    <tr key={s.libelle + s.mois} className="border-b border-filet last:border-b-0">
                      <td className="py-[0.25rem] pr-[1rem]">{s.libelle}</td>
                      <td className="py-[0.25rem] pr-[1rem] text-muted-foreground">{s.mois}</td>
                      <td className="py-[0.25rem] text-right">{s.biais}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          )}
        </ContenuOnglet>
        <ContenuOnglet value="sequence">
          <section aria-label={t('parcours.inspecteur_aria_profil')} className="flex flex-col gap-[0.5rem]">
            <p className="m-0 text-note text-muted-foreground">{t('parcours.inspecteur_sequence_note')}</p>
            {p && (p.sequence ? (
              <>
                <p className="m-0 text-note">{p.sequence.faits}</p>
                <FigureCoeur source={p.sequence.figure} initiale={600} />
              </>
            ) : (
              <p className="m-0 text-note">{t('parcours.inspecteur_sequence_absente')}</p>
            ))}
          </section>
        </ContenuOnglet>
        <ContenuOnglet value="provenance">{provenance}</ContenuOnglet>
      </Onglets>
    </aside>
  );
}
