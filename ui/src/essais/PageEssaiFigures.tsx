// Page d'essai, atteignable sous pilotage automatique seulement, tant
// qu'aucun écran d'étude ne montre la carte de ressource : elle pose la carte
// et l'inspecteur d'une sous-préfecture calée, et une figure exportable.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { CarteRessource } from '../etude/ressource/CarteRessource';
import { InspecteurRessource } from '../etude/ressource/InspecteurRessource';
import { FigureCoeur } from '../kit/figures';
import { Rubrique } from '../kit/Rubrique';
import { appeler } from '../pont/pont';

const pcode = 'GN00100101';

export function PageEssaiFigures() {
  const [ouvert, definirOuvert] = useState(false);
  const capsule = useQuery({
    queryKey: ['etudes', 'capsule', pcode, 'cale'],
    queryFn: () => appeler<{ poignee: string }>('ressource.capsuleSousPrefecture', { pcode, mode: 'cale' }),
  });
  const poignee = capsule.data?.poignee ?? null;
  return (
    <section data-page="essai-figures" className="flex min-h-full items-start gap-[1rem] p-[1rem]">
      <div className="flex min-w-0 flex-1 flex-col gap-[1rem]">
        <div className="max-w-[26rem]">
          <CarteRessource demande={{ pcode, calee: true }} surDetail={() => definirOuvert(true)} />
        </div>
        {poignee && (
          <Rubrique titre="Figure exportable">
            <FigureCoeur source={{ type: 'climatologie', poignee }} initiale={480} exportable />
          </Rubrique>
        )}
      </div>
      <InspecteurRessource
        ouvert={ouvert}
        fermer={() => definirOuvert(false)}
        poignee={poignee}
        provenance={<p className="m-0 text-note">Provenance fournie par l’écran de l’étude.</p>}
      />
    </section>
  );
}
