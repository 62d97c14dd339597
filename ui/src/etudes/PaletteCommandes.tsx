// Provisoire : la palette de commandes complète (études, séries) arrive avec
// les fichiers d'étude. D'ici là, elle s'ouvre sur Ctrl/Cmd+K ou l'événement
// « merivo:palette » et mène aux quatre écrans et aux panneaux de la fenêtre
// système, que le cadre lui donne le moyen d'ouvrir (les études n'importent
// jamais le cadre).
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useState } from 'react';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../kit/primitives/dialog';
import { CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList, CommandMenu } from '../kit/primitives/command';
import { useTraduction } from '../texte/catalogue';

/** Événement de fenêtre qui ouvre la palette (menu, raccourci). */
export const evenementPalette = 'merivo:palette';

const ecrans = [
  { cle: 'palette.e_accueil', chemin: '/' },
  { cle: 'palette.e_parcours', chemin: '/parcours' },
  { cle: 'palette.e_pv_particulier', chemin: '/pv-particulier' },
  { cle: 'palette.e_pv_bureau_etudes', chemin: '/pv-bureau-etudes' },
] as const;

// Les panneaux de la fenêtre système, dans l'ordre de la palette.
export type FenetrePalette = 'parametres' | 'connexion' | 'journal' | 'apropos' | 'lexique';
const fenetresPalette: readonly { cle: string; fenetre: FenetrePalette }[] = [
  { cle: 'palette.e_parametres', fenetre: 'parametres' },
  { cle: 'palette.e_connexion', fenetre: 'connexion' },
  { cle: 'palette.e_journal', fenetre: 'journal' },
  { cle: 'palette.e_a_propos', fenetre: 'apropos' },
  { cle: 'palette.e_lexique', fenetre: 'lexique' },
];

export function PaletteCommandes({ ouvrirFenetre }: { ouvrirFenetre: (id: FenetrePalette) => void }) {
  const t = useTraduction();
  const naviguer = useNavigate();
  const [ouverte, definir] = useState(false);
  useEffect(() => {
    const ouvrir = () => definir(true);
    const surTouche = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        definir((o) => !o);
      }
    };
    window.addEventListener(evenementPalette, ouvrir);
    window.addEventListener('keydown', surTouche);
    return () => {
      window.removeEventListener(evenementPalette, ouvrir);
      window.removeEventListener('keydown', surTouche);
    };
  }, []);
  return (
    <Dialog open={ouverte} onOpenChange={definir}>
      <DialogContent showCloseButton={false} className="overflow-hidden p-0 sm:max-w-[560px]" data-palette="">
        <DialogTitle className="sr-only">{t('palette.invite')}</DialogTitle>
        <DialogDescription className="sr-only">{t('palette.invite')}</DialogDescription>
        <CommandMenu>
          <CommandInput placeholder={t('palette.invite')} />
          <CommandList>
            <CommandEmpty>{t('palette.rien')}</CommandEmpty>
            <CommandGroup heading={t('palette.ecrans')}>
              {ecrans.map((e) => (
                <CommandItem
                  key={e.chemin}
                  onSelect={() => {
                    definir(false);
                    void naviguer({ to: e.chemin });
                  }}
                >
                  {t(e.cle)}
                </CommandItem>
              ))}
              {fenetresPalette.map((f) => (
                <CommandItem
                  key={f.fenetre}
                  onSelect={() => {
                    definir(false);
                    ouvrirFenetre(f.fenetre);
                  }}
                >
                  {t(f.cle)}
                </CommandItem>
              ))}
            </CommandGroup>
          </CommandList>
        </CommandMenu>
      </DialogContent>
    </Dialog>
  );
}
