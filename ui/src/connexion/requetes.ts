import { QueryClient } from '@tanstack/react-query';

// Cache des requêtes de l'interface : résultats périmés après 5 minutes,
// deux nouvelles tentatives après un échec.
export const clientRequetes = new QueryClient({
  defaultOptions: { queries: { staleTime: 300_000, retry: 2 } },
});
