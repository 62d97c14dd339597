// Traducteur de la vue : même mécanique que celle du cœur
// (core/texte/traduction.h), tenue par tests/vectors/traduction.json.

export type ArbreTextes = { [nom: string]: string | null | ArbreTextes };
export type CatalogueTextes = Record<string, ArbreTextes>;

// count choisit la forme et sert de {{count}} ; ns désigne un autre espace ;
// defaultValue remplace une clé absente ; le reste remplit les {{nom}}.
export type OptionsTraduction = {
  count?: number;
  ns?: string;
  defaultValue?: string;
  [nom: string]: unknown;
};

export type Traduire = (cle: string, options?: OptionsTraduction) => string;

// Règle française : forme "_one" quand la partie entière de |count| vaut 0 ou 1.
export function formeUn(count: number): boolean {
  if (!Number.isFinite(count)) return false;
  const i = Math.trunc(Math.abs(count));
  return i === 0 || i === 1;
}

function chercher(catalogue: CatalogueTextes, espace: string, cle: string): string | undefined {
  let noeud: unknown = Object.hasOwn(catalogue, espace) ? catalogue[espace] : undefined;
  for (const nom of cle.split('.')) {
    if (noeud === null || typeof noeud !== 'object' || !Object.hasOwn(noeud, nom)) return undefined;
    noeud = (noeud as ArbreTextes)[nom];
  }
  // Une entrée null ou un groupe comptent comme un texte manquant.
  return typeof noeud === 'string' ? noeud : undefined;
}

// Valeurs insérées telles quelles, en une passe : une valeur qui contient
// "{{x}}" n'est pas relue. Un {{nom}} sans valeur reste écrit, pour se voir.
export function interpoler(texte: string, valeurs: Record<string, unknown>): string {
  return texte.replace(/\{\{([\s\S]*?)\}\}/g, (tout, nom: string) =>
    Object.hasOwn(valeurs, nom) && valeurs[nom] !== undefined ? String(valeurs[nom]) : tout,
  );
}

export function creerTraducteur(catalogue: CatalogueTextes, espace = 'common'): Traduire {
  return (cle, options = {}) => {
    const ns = typeof options.ns === 'string' ? options.ns : espace;
    let texte: string | undefined;
    if (typeof options.count === 'number') {
      texte = chercher(catalogue, ns, cle + (formeUn(options.count) ? '_one' : '_other'));
    }
    // Une clé sans paire de pluriel se lit aussi avec un count.
    texte ??= chercher(catalogue, ns, cle);
    if (texte === undefined) {
      return typeof options.defaultValue === 'string' ? interpoler(options.defaultValue, options) : cle;
    }
    return interpoler(texte, options);
  };
}
