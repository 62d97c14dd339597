// Page d'essai de l'atelier de rapport, atteignable sous pilotage automatique
// seulement, tant que la page du mini-réseau ne l'ouvre pas elle-même : elle
// monte l'atelier sur l'étude que tient le cœur.
import { useState } from 'react';
import { AtelierRapport } from '../rapports/AtelierRapport';

export function PageEssaiRapport() {
  const [ouvert, definirOuvert] = useState(true);
  if (!ouvert)
    return (
      <section data-page="essai-rapport-ferme">
        <button type="button" onClick={() => definirOuvert(true)}>
          Rouvrir l’atelier
        </button>
      </section>
    );
  return (
    <div className="h-full min-h-0">
      <AtelierRapport onFermer={() => definirOuvert(false)} />
    </div>
  );
}
