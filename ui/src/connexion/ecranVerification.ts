// Le premier écran, celui de la vérification du coffre, que la garde rend dès
// le montage. Il ne montre rien que le coffre pourrait refuser.
export const classesVerification = 'flex h-full items-center justify-center text-muted-foreground';

const feuille = /[ \t]*<link\b[^>]*\brel="stylesheet"[^>]*>\n?/g;

// Les feuilles de style avant les scripts dans l'en-tête : le programme sert
// les actifs de la page dans l'ordre où elle les demande, et le paquet
// principal, demandé d'abord, passait avant la feuille dont le premier écran
// a besoin pour s'afficher. L'ordre entre feuilles est gardé.
export function feuillesAvantScripts(page: string): string {
  const feuilles = page.match(feuille) ?? [];
  const sans = page.replace(feuille, '');
  const script = sans.search(/[ \t]*<script\b/);
  if (!feuilles.length || script < 0) return page;
  return sans.slice(0, script) + feuilles.join('') + sans.slice(script);
}
