// Carte de la ressource solaire d'un site : ce que le cœur en dit (mode,
// provenance, écart attendu, moyennes, mois le plus faible, douze barres) et
// l'avis qui la qualifie. Tout arrive calculé et écrit ; la carte l'affiche.
import { TriangleAlert } from 'lucide-react';
import { Bouton } from '../../kit/Bouton';
import { BadgeMode } from '../formulaire';
import { FigureCoeur } from '../figures';
import { Rubrique } from '../../kit/Rubrique';
import { useTraduction } from '../../texte/catalogue';
import { useResumeRessource } from '../requetesSite';
import type { Avis, CorpsFigures, DemandeResumeRessource } from '../../pont/commandes';

function AvisRessource({ avis }: { avis: Avis }) {
  const cadre = avis.ton === 'erreur' ? 'border-destructive/60 bg-destructive/5' : 'border-vigilance/60 bg-vigilance/5';
  return (
    <p role="status" aria-live="polite" className={`m-0 flex items-start gap-[0.5rem] rounded-[5px] border px-[0.625rem] py-[0.5rem] text-note ${cadre}`}>
      <TriangleAlert aria-hidden="true" className={`mt-px size-[14px] shrink-0 ${avis.ton === 'erreur' ? 'text-destructive' : 'text-vigilance'}`} />
      <span>
        <span className="font-medium">{avis.titre}</span> {avis.texte}
      </span>
    </p>
  );
}

/**
 * La carte, pour ce que l'écran en tient : {pcode, calee} d'une
 * sous-préfecture, ou le point avec les valeurs de sa ressource et la
 * couverture de son verdict ; et le mode et les états que l'écran connaît
 * (enCours, erreur).
 */
export function ResumeRessource({ demande, surDetail }: { demande: DemandeResumeRessource; surDetail?: () => void }) {
  const requete = useResumeRessource({ ...demande, avecDetail: !!surDetail });
  const t = useTraduction('etudes');
  const carte = requete.data;
  return (
    <Rubrique titre={carte?.titre ?? t('parcours.ressource_resume_titre')}>
      <div data-carte-ressource="" className="flex flex-col gap-[0.625rem]">
        {requete.isError && <p className="m-0 text-note text-destructive">{(requete.error as Error).message}</p>}
        {carte?.avis && <AvisRessource avis={carte.avis} />}
        {carte && carte.corps.etat !== 'figures' && (
          <p className={`m-0 text-note ${carte.corps.etat === 'erreur' ? 'text-destructive' : 'text-muted-foreground'}`}>
            {carte.corps.texte}
          </p>
        )}
        {carte?.corps.etat === 'figures' && <CorpsCarte corps={carte.corps} surDetail={surDetail} />}
      </div>
    </Rubrique>
  );
}

function CorpsCarte({ corps, surDetail }: { corps: CorpsFigures; surDetail?: () => void }) {
  return (
    <>
      <div className="flex items-center gap-[0.5rem] text-note">
        <BadgeMode mode={corps.mode} />
        <span className="text-foreground">{corps.provenance}</span>
      </div>
      {corps.residu && <p className="m-0 text-note text-muted-foreground">{corps.residu}</p>}
      <table className="w-full border-collapse text-note">
        <tbody>
          {corps.lignes.map((l) => (
            <tr key={l.libelle} className="border-b border-filet last:border-b-0">
              <td className="py-[0.25rem] pr-[1rem] text-muted-foreground">{l.libelle}</td>
              <td className="py-[0.25rem] text-right font-medium whitespace-nowrap text-foreground">{l.valeur}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <FigureCoeur source={corps.barres} initiale={320} />
      <p className="m-0 text-legende text-muted-foreground">{corps.note}</p>
      {corps.detail && surDetail && (
        <div>
          <Bouton taille="compacte" onClick={surDetail}>
            {corps.detail}
          </Bouton>
        </div>
      )}
    </>
  );
}
