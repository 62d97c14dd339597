// Le premier écran, celui de la vérification du coffre, existe deux fois : la
// garde le rend, et la page le porte déjà écrit dans son HTML (voir
// vite.config.ts) pour s'afficher dès la lecture de la page, sans attendre que
// le paquet principal soit chargé, analysé et exécuté. Tout vient d'ici pour
// que les deux restent identiques : au montage, React remplace l'un par
// l'autre sans que rien bouge à l'écran. Il ne montre rien que le coffre
// pourrait refuser.
export const classesVerification = 'flex h-full items-center justify-center text-muted-foreground';

const entites: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Le texte vient du catalogue : échappé, il ne peut rien ajouter à la page.
export function htmlVerification(texte: string): string {
  const sur = texte.replace(/[&<>"']/g, (c) => entites[c]);
  return `<div data-garde="verification" class="${classesVerification}">${sur}</div>`;
}

const racineVide = '<div id="root"></div>';

// La page construite porte l'écran dans sa racine. Une page sans racine vide
// arrête la construction plutôt que de partir sans premier écran.
export function pageAvecVerification(page: string, texte: string): string {
  if (page.split(racineVide).length !== 2) throw new Error(`la page doit contenir une seule racine vide ${racineVide}`);
  // Fonction de remplacement : un « $ » du texte reste un « $ ».
  return page.replace(racineVide, () => `<div id="root">${htmlVerification(texte)}</div>`);
}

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
