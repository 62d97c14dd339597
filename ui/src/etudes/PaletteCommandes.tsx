// La palette de commandes : un lanceur au clavier vers les écrans, les
// panneaux de la fenêtre système et les études du dossier. Elle s'ouvre par
// Ctrl/Cmd+K (table des actions du cadre) ou l'événement « merivo:palette » ;
// le cadre lui donne le moyen d'ouvrir un panneau.
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../kit/primitives/dialog';
import { CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList, CommandMenu } from '../kit/primitives/command';
import { useTraduction } from '../texte/catalogue';
import { useDossierEtudes, useListeEtudes, useOuvrirEtude } from './fichiers';
import { IconeModule } from './modules';

/** Événement de fenêtre qui ouvre la palette (menu). */
export const evenementPalette = 'merivo:palette';

// État ouvert/fermé tenu hors du composant : la table des actions le bascule.
let ouverte = false;
const abonnes = new Set<() => void>();
function poser(o: boolean) {
  if (o === ouverte) return;
  ouverte = o;
  abonnes.forEach((a) => a());
}
export const ouvrirPalette = () => window.dispatchEvent(new Event(evenementPalette));
export const basculerPalette = () => poser(!ouverte);
const abonner = (a: () => void) => {
  abonnes.add(a);
  return () => abonnes.delete(a);
};
const lire = () => ouverte;
/** Tests de la vue : palette refermée. */
export const reinitialiserPalette = () => poser(false);

export const ecransPalette = [
  { cle: 'accueil', chemin: '/' },
  { cle: 'parcours', chemin: '/parcours' },
  { cle: 'pv_particulier', chemin: '/pv-particulier' },
  { cle: 'pv_bureau_etudes', chemin: '/pv-bureau-etudes' },
] as const;

// Les panneaux de la fenêtre système, dans l'ordre de la palette.
export type FenetrePalette = 'parametres' | 'connexion' | 'journal' | 'apropos' | 'lexique';
export const fenetresPalette: readonly { cle: string; fenetre: FenetrePalette }[] = [
  { cle: 'parametres', fenetre: 'parametres' },
  { cle: 'connexion', fenetre: 'connexion' },
  { cle: 'journal', fenetre: 'journal' },
  { cle: 'a_propos', fenetre: 'apropos' },
  { cle: 'lexique', fenetre: 'lexique' },
];

const enMinuscules = (texte: string) => texte.toLocaleLowerCase('fr');

/** Vrai quand le libellé contient le filtre (saisie rognée, casse ignorée, accents gardés). */
export function correspond(libelle: string, saisie: string): boolean {
  const q = enMinuscules(saisie.trim());
  return q === '' || enMinuscules(libelle).includes(q);
}

export function PaletteCommandes({ ouvrirFenetre }: { ouvrirFenetre: (id: FenetrePalette) => void }) {
  const t = useTraduction();
  const naviguer = useNavigate();
  const estOuverte = useSyncExternalStore(abonner, lire, lire);
  const [saisie, definirSaisie] = useState('');
  const dossier = useDossierEtudes().data ?? null;
  const liste = useListeEtudes(dossier);
  const ouvrirEtude = useOuvrirEtude();
  useEffect(() => {
    const ouvrir = () => poser(true);
    window.addEventListener(evenementPalette, ouvrir);
    return () => {
      window.removeEventListener(evenementPalette, ouvrir);
      // Une palette démontée ne reste pas ouverte pour la suivante.
      poser(false);
    };
  }, []);

  // À l'ouverture et à chaque saisie, la liste repart de son premier élément ;
  // la liste a pu défiler vers l'élément choisi d'un filtre précédent, et le
  // retour au premier élément (« au plus près ») laisse alors l'en-tête de son
  // groupe hors de vue.
  const refListe = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!estOuverte) return;
    const trame = requestAnimationFrame(() => {
      if (refListe.current) refListe.current.scrollTop = 0;
    });
    return () => cancelAnimationFrame(trame);
  }, [estOuverte, saisie]);

  const ecrans = ecransPalette.filter((e) => correspond(t(`palette.e_${e.cle}`), saisie));
  const fenetres = fenetresPalette.filter((f) => correspond(t(`palette.e_${f.cle}`), saisie));
  const etudes = dossier ? liste.etudes.filter((e) => correspond(e.nom, saisie)) : [];
  const fermer = (viderSaisie: boolean) => {
    poser(false);
    if (viderSaisie) definirSaisie('');
  };

  return (
    <Dialog open={estOuverte} onOpenChange={poser}>
      <DialogContent
        showCloseButton={false}
        className="top-[16%] w-[min(600px,92vw)] translate-y-0 overflow-hidden p-0 sm:max-w-none"
        data-palette=""
      >
        <DialogTitle className="sr-only">{t('palette.invite')}</DialogTitle>
        <DialogDescription className="sr-only">{t('palette.invite')}</DialogDescription>
        <CommandMenu shouldFilter={false}>
          <CommandInput placeholder={t('palette.invite')} value={saisie} onValueChange={definirSaisie} />
          <CommandList ref={refListe}>
            <CommandEmpty>{t('palette.rien')}</CommandEmpty>
            {ecrans.length + fenetres.length > 0 && (
              <CommandGroup heading={t('palette.ecrans')}>
                {ecrans.map((e) => (
                  <CommandItem
                    key={e.chemin}
                    value={`ecran:${e.chemin}`}
                    onSelect={() => {
                      fermer(true);
                      void naviguer({ to: e.chemin });
                    }}
                  >
                    {t(`palette.e_${e.cle}`)}
                  </CommandItem>
                ))}
                {fenetres.map((f) => (
                  <CommandItem
                    key={f.fenetre}
                    value={`fenetre:${f.fenetre}`}
                    onSelect={() => {
                      fermer(false);
                      ouvrirFenetre(f.fenetre);
                    }}
                  >
                    {t(`palette.e_${f.cle}`)}
                  </CommandItem>
                ))}
              </CommandGroup>
            )}
            {etudes.length > 0 && (
              <CommandGroup heading={t('palette.etudes')}>
                {etudes.map((e) => (
                  <CommandItem
                    key={e.chemin}
                    value={`etude:${e.chemin}`}
                    onSelect={() => {
                      fermer(true);
                      ouvrirEtude(e);
                    }}
                  >
                    <IconeModule module={e.type} className="text-muted-foreground" />
                    {e.nom}
                  </CommandItem>
                ))}
              </CommandGroup>
            )}
          </CommandList>
        </CommandMenu>
      </DialogContent>
    </Dialog>
  );
}
