// Le journal de la session, suivi en direct ; « Anomalies seulement » ne
// montre que les échecs et les avertissements.
import { useState, useSyncExternalStore } from 'react';
import { abonnerJournal, lireJournal, viderJournal } from '../services/journal';
import { Bouton } from '../kit/Bouton';
import { Rubrique } from '../kit/Rubrique';
import { useTraduction } from '../texte/catalogue';
import { formaterHeure } from '../texte/format';
import type { EntreeJournal } from '../pont/commandes';

const estAnomalie = (e: EntreeJournal) => e.niveau === 'erreur' || e.niveau === 'avertissement';

export function PanneauJournal() {
  const t = useTraduction('systeme');
  const entrees = useSyncExternalStore(abonnerJournal, lireJournal);
  const [anomaliesSeules, definirAnomaliesSeules] = useState(false);
  const montrees = anomaliesSeules ? entrees.filter(estAnomalie) : entrees;
  return (
    <Rubrique titre={t('journal.groupe')} large>
      <div className="flex items-center justify-between gap-[1rem]">
        <label className="flex items-center gap-[0.5rem] text-note">
          <input type="checkbox" checked={anomaliesSeules} onChange={(e) => definirAnomaliesSeules(e.target.checked)} />
          {t('journal.anomalies_seules')}
        </label>
        {entrees.length > 0 && (
          <Bouton taille="compacte" onClick={() => void viderJournal()}>
            {t('journal.vider')}
          </Bouton>
        )}
      </div>
      {montrees.length === 0 ? (
        <p className="m-0 text-note text-muted-foreground">{t('journal.vide')}</p>
      ) : (
        <table className="w-full border-collapse text-note" data-journal="">
          <thead className="bg-secondary text-left">
            <tr>
              <th className="w-[92px] px-[0.5rem] py-[0.25rem] font-medium">{t('journal.col_heure')}</th>
              <th className="w-[110px] px-[0.5rem] py-[0.25rem] font-medium">{t('journal.col_source')}</th>
              <th className="px-[0.5rem] py-[0.25rem] font-medium">{t('journal.col_message')}</th>
            </tr>
          </thead>
          <tbody>
            {montrees.map((e) => (
              <tr key={e.id} className="border-b border-filet align-top last:border-b-0">
                <td className="px-[0.5rem] py-[0.25rem] whitespace-nowrap text-muted-foreground">
                  {formaterHeure(new Date(e.instant), true)}
                </td>
                <td className="px-[0.5rem] py-[0.25rem] text-muted-foreground">{e.source}</td>
                <td className={`px-[0.5rem] py-[0.25rem] ${estAnomalie(e) ? 'text-foreground' : 'text-muted-foreground'}`}>
                  {t(`journal.n_${e.niveau}`)} : {e.message}
                  {e.detail && (
                    <div data-detail="" className="font-mono text-legende break-all text-muted-foreground">
                      {e.detail}
                    </div>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Rubrique>
  );
}
