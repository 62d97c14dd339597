// Préférences de l'utilisateur, tenues par le cœur (fichier « preferences.json ») :
// la vue les lit et les écrit par le pont, et suit leurs changements.
import { useCallback, useEffect, useState } from 'react';
import { appeler, ecouter } from '../pont/pont';

const ecouteurs = new Map<string, Set<(valeur: unknown) => void>>();

function prevenir(cle: string, valeur: unknown) {
  ecouteurs.get(cle)?.forEach((e) => e(valeur));
}

// Un autre écrivain (un autre écran, le cœur) a changé une clé.
ecouter('preferences.changement', (d) => {
  const { cle, valeur } = d as { cle: string; valeur: unknown };
  if (valeur !== null && valeur !== undefined) prevenir(cle, valeur);
});

export function ecouterPreference(cle: string, ecouteur: (valeur: unknown) => void): () => void {
  let ensemble = ecouteurs.get(cle);
  if (!ensemble) ecouteurs.set(cle, (ensemble = new Set()));
  ensemble.add(ecouteur);
  return () => {
    ensemble.delete(ecouteur);
  };
}

/** Donne d'abord la valeur à tous les abonnés, puis l'écrit ; l'échec d'écriture revient à l'appelant. */
export async function definirPreference(cle: string, valeur: unknown): Promise<void> {
  prevenir(cle, valeur);
  await appeler('preferences.definir', { cle, valeur });
}

export function usePreference<T>(cle: string, defaut: T): [T, (v: T) => Promise<void>, { loading: boolean }] {
  const [valeur, definir] = useState<T>(defaut);
  const [loading, definirLoading] = useState(true);
  useEffect(() => {
    let actif = true;
    // Une valeur reçue (choix de l'utilisateur, autre écran) avant la réponse
    // de la première lecture est plus récente qu'elle : la lecture ne l'écrase pas.
    let dejaRecue = false;
    appeler('preferences.lire', { cle }).then(
      (v) => {
        if (!actif) return;
        if (!dejaRecue && v !== null && v !== undefined) definir(v as T);
        definirLoading(false);
      },
      // Magasin illisible (ou pas encore là) : la valeur par défaut reste.
      () => actif && definirLoading(false),
    );
    const fin = ecouterPreference(cle, (v) => {
      dejaRecue = true;
      definir(v as T);
    });
    return () => {
      actif = false;
      fin();
    };
  }, [cle]);
  const ecrire = useCallback((v: T) => definirPreference(cle, v), [cle]);
  return [valeur, ecrire, { loading }];
}
