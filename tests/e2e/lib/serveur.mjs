// Serveur de données et service de calage d'essai (programme
// « merivo_serveur_essai », construit avec les tests), lancés sur des ports
// libres de la boucle locale. Le programme sous test y est mené par
// `demarrerProgramme({ serveur })`, sous l'interrupteur de test seulement.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { racineDepot, requeteLocale } from './pilote.mjs';

const binaireParDefaut = path.join(racineDepot, process.env.MERIVO_BUILD ?? 'build', 'tests/serveur_essai/merivo_serveur_essai');

async function envoyer(adresse, methode, chemin, corps) {
  const { statut, texte } = await requeteLocale(new URL(adresse).port, methode, chemin, corps);
  const json = JSON.parse(texte);
  if (statut >= 400) throw new Error(`serveur d'essai ${chemin} : ${json.erreur}`);
  return json;
}

/**
 * Démarre le serveur d'essai ; rend ses adresses et de quoi le régler. Les
 * réglages visent le serveur de données, sauf `{ serveur: 'calage' }`.
 * Toujours appeler `fermer()`.
 */
export async function demarrerServeurEssai() {
  // L'entrée standard reste ouverte : sa fermeture (fin du test, même brutale) arrête le serveur.
  const proc = spawn(process.env.MERIVO_SERVEUR_ESSAI_BIN ?? binaireParDefaut, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const adresses = await new Promise((resoudre, rejeter) => {
    let t = '';
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (m) => {
      t += m;
      const fin = t.indexOf('\n');
      if (fin >= 0) resoudre(JSON.parse(t.slice(0, fin)));
    });
    proc.once('error', rejeter);
    proc.once('exit', (code) => rejeter(new Error(`le serveur d'essai s'est arrêté (${code})`)));
  });
  const piloter = (chemin, corps) => envoyer(adresses.pilotage, 'POST', chemin, corps);
  return {
    urlSocle: adresses.socle,
    urlCalage: adresses.calage,
    /** Variables d'environnement qui mènent le programme vers ce serveur. */
    env: { MERIVO_ESSAI_SOCLE: adresses.socle, MERIVO_ESSAI_CALAGE: adresses.calage },
    /** Panne d'une adresse : { chemin, status?, code?, corps?, delaiMs?, … }. */
    regler: (reglage) => piloter('/regler', reglage),
    retablir: (serveur = 'socle') => piloter('/retablir', { serveur }),
    /** Données servies : { totalSeries?, edition? (texte ou null), couvert?, couvertureAncienne?, capsule? }. */
    donnees: (d) => piloter('/donnees', d),
    /** Ferme le port : le serveur est alors injoignable. */
    arreter: (serveur = 'socle') => piloter('/arreter', { serveur }),
    requetes: (serveur = 'socle') => envoyer(adresses.pilotage, 'GET', `/requetes?serveur=${serveur}`),
    oublier: (serveur = 'socle') => piloter('/oublier', { serveur }),
    /** Fiches déposées et non retirées, par identité d'étude. */
    contributions: () => envoyer(adresses.pilotage, 'GET', '/contributions'),
    fermer: () =>
      new Promise((resoudre) => {
        if (proc.exitCode !== null || proc.signalCode !== null) return resoudre();
        const minuteur = setTimeout(() => proc.kill('SIGKILL'), 3000);
        minuteur.unref();
        proc.once('exit', () => {
          clearTimeout(minuteur);
          resoudre();
        });
        proc.stdin.end();
      }),
  };
}
