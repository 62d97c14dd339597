// Raccord de la connexion : le cœur tient l'adresse et les clés et prévient
// quand elles changent (« connexion.changement », « coffre.changement ») ;
// tout ce que la vue garde en cache est alors redemandé.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, type ReactNode } from 'react';
import { ecouter } from '../pont/pont';

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function ConnexionProvider({ children }: { children?: ReactNode }) {
  const requetes = useQueryClient();
  useEffect(() => {
    const invalider = () => void requetes.invalidateQueries();
    const fins = [ecouter('connexion.changement', invalider), ecouter('coffre.changement', invalider)];
    return () => fins.forEach((f) => f());
  }, [requetes]);
  return <>{children}</>;
}
