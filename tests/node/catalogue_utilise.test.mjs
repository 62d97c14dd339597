// Chaque texte du catalogue doit être montré quelque part : un texte que ni la
// vue ni le cœur ne nomment est un écran incomplet (ou un texte mort). Une clé
// compte comme nommée quand elle paraît en littéral dans le code (entière, ou
// sans ses premiers segments quand un traducteur est lié à un préfixe), ou
// quand un préfixe littéral suivi d'une partie calculée la produit
// (`parcours.rail_${vue}`, "resultats_" + cle…).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const racine = process.env.MERIVO_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');

// Clés laissées sans écran, chacune pour une raison dite ici.
const sansEcran = {
  'common:partage.en_attente': 'aucun écran ne compte les fiches en attente : la file se vide à chaque envoi',
  'common:partage.en_attente_valeur_one': 'forme du compte des fiches en attente, sans écran (voir en_attente)',
  'common:partage.en_attente_valeur_other': 'forme du compte des fiches en attente, sans écran (voir en_attente)',
  'common:partage.en_attente_aucune': 'compte nul des fiches en attente, sans écran (voir en_attente)',
  'etudes:fiche.correction_non_appliquee':
    'la fiche de couverture ne s’ouvre que pour un point couvert : hors domaine, la carte dit déjà que l’étude est brute',
  'etudes:fiche.correction_hors_domaine': 'même raison que fiche.correction_non_appliquee',
  'etudes:nouvelle.couvert_station': 'texte d’exemple d’une station nommée (Kankan) : la couverture écrit le sien depuis le verdict',
  'etudes:parcours.fichier_point_absent': 'sans point posé, l’onglet de provenance montre son état vide (ressource_sans_site_*)',
  'etudes:parcours.ressource_manque_differe': 'aucune pièce de la ressource n’est différée : toutes sont servies',
  'etudes:parcours.ressource_sans_site_action': 'l’inspecteur s’ouvre depuis l’étape du site : il n’y a pas de site où aller',
  'etudes:parcours.a_construire_titre': 'toutes les étapes du parcours sont construites',
  'etudes:parcours.a_construire_texte': 'toutes les étapes du parcours sont construites',
  'pv:conso_bilan': 'le bilan du jour se lit dans les lignes de sortie de la consommation (conso_bilan_titre)',
};

function sources(dossier, acc = []) {
  for (const e of fs.readdirSync(dossier, { withFileTypes: true })) {
    const p = path.join(dossier, e.name);
    if (e.isDirectory()) sources(p, acc);
    else if (/\.(tsx?|cpp|h)$/.test(e.name) && !/\.test\./.test(e.name)) acc.push(fs.readFileSync(p, 'utf8'));
  }
  return acc;
}

function feuilles(objet, prefixe = '') {
  return Object.entries(objet).flatMap(([k, v]) =>
    v !== null && typeof v === 'object' ? feuilles(v, `${prefixe}${k}.`) : [`${prefixe}${k}`],
  );
}

function clesNonNommees() {
  const code = [...sources(path.join(racine, 'ui/src')), ...sources(path.join(racine, 'core'))].join('\n');
  const litteraux = new Set([...code.matchAll(/['"`]([A-Za-z0-9_.-]+)['"`]/g)].map((m) => m[1]));
  const prefixes = [
    ...[...code.matchAll(/`([A-Za-z0-9_.-]+)\$\{/g)].map((m) => m[1]),
    ...[...code.matchAll(/['"]([A-Za-z0-9_.-]+)['"]\s*\+/g)].map((m) => m[1]),
  ].filter((p) => (p.endsWith('_') && p.length >= 4) || (p.endsWith('.') && p.split('.').length >= 3));
  const dossier = path.join(racine, 'texts/fr');
  const manquantes = [];
  for (const fichier of fs.readdirSync(dossier).filter((f) => f.endsWith('.json') && f !== 'lexique.json')) {
    const espace = fichier.replace(/\.json$/, '');
    for (const cle of feuilles(JSON.parse(fs.readFileSync(path.join(dossier, fichier), 'utf8')))) {
      const formes = [cle, cle.replace(/_(one|other)$/, '')];
      const candidates = formes.flatMap((f) => f.split('.').map((_, i, s) => s.slice(i).join('.')));
      const nommee =
        candidates.some((c) => litteraux.has(c)) || candidates.some((c) => prefixes.some((p) => c.startsWith(p)));
      if (!nommee) manquantes.push(`${espace}:${cle}`);
    }
  }
  return manquantes;
}

test('chaque texte du catalogue est nommé par la vue ou le cœur, ou sa raison est dite', () => {
  const manquantes = clesNonNommees();
  assert.deepEqual(manquantes.filter((c) => !(c in sansEcran)), []);
  // Une raison pour une clé désormais montrée se retire : la liste ne couvre
  // jamais un texte en plus.
  assert.deepEqual(Object.keys(sansEcran).filter((c) => !manquantes.includes(c)), []);
});
