// La garde du coffre : tant qu'il n'est pas ouvert, l'interface attend sa
// vérification, puis demande le mot de passe par-dessus la colonne. Elle ouvre
// aussi d'elle-même les paramètres quand il y a quelque chose à régler.
import * as Primitive from '@radix-ui/react-dialog';
import { Eye, EyeOff } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent, type ReactNode } from 'react';
import { useFenetres } from '../services/fenetres';
import { AvatarMarque } from '../kit/AvatarMarque';
import { classesBouton } from '../kit/Bouton';
import { ErreurCommande, texteErreur } from '../pont/pont';
import { useTraduction } from '../texte/catalogue';
import { useBearerToken, useUnlockSession } from './coffre';
import { ReinitialisationVault } from './ReinitialisationVault';
import { classesVerification } from './ecranVerification';

type RaisonParametres = 'init' | 'sans-cle';

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function GardeVault({ children }: { children?: ReactNode }) {
  const t = useTraduction('parametres');
  const { etat } = useUnlockSession();
  const { cleAcces, loading } = useBearerToken();
  const { ouvrir } = useFenetres();
  // Jamais effacée : les paramètres s'ouvrent une fois par raison, et les
  // fermer sans rien faire ne les rouvre pas.
  const derniereRaison = useRef<RaisonParametres | null>(null);

  useEffect(() => {
    const raison: RaisonParametres | null =
      etat.phase === 'init' ? 'init' : etat.phase === 'unlocked' && !loading && !cleAcces ? 'sans-cle' : null;
    if (raison && raison !== derniereRaison.current) {
      derniereRaison.current = raison;
      ouvrir('parametres');
    }
  }, [etat.phase, cleAcces, loading, ouvrir]);

  if (etat.phase === 'verification') {
    return (
      <div data-garde="verification" className={classesVerification}>
        {t('verification')}
      </div>
    );
  }
  return (
    <>
      {children}
      {etat.phase === 'lock' && <DeverrouillageVault />}
    </>
  );
}

export function DeverrouillageVault() {
  const t = useTraduction('parametres');
  const { unlock } = useUnlockSession();
  const [motDePasse, definirMotDePasse] = useState('');
  const [visible, definirVisible] = useState(false);
  const [majuscules, definirMajuscules] = useState(false);
  const [erreur, definirErreur] = useState<string | null>(null);
  // Seuls les mauvais mots de passe comptent : un coffre endommagé ne doit
  // jamais mener l'utilisateur vers la réinitialisation.
  const [echecs, definirEchecs] = useState(0);
  const [occupe, definirOccupe] = useState(false);
  const champ = useRef<HTMLInputElement>(null);

  // Les raccourcis de l'application (palette, F9, Ctrl+S, « ? ») écoutent la
  // fenêtre : arrêtées au document, les touches frappées ici, ou dans la
  // confirmation de réinitialisation, n'ouvrent rien derrière le coffre. Le
  // dialogue et ses couches les reçoivent avant (Échap y compris).
  useEffect(() => {
    const retenir = (e: globalThis.KeyboardEvent) => e.stopPropagation();
    document.addEventListener('keydown', retenir);
    return () => document.removeEventListener('keydown', retenir);
  }, []);

  const soumettre = async (e: FormEvent) => {
    e.preventDefault();
    definirErreur(null);
    definirOccupe(true);
    try {
      await unlock(motDePasse);
    } catch (raison) {
      if (raison instanceof ErreurCommande && raison.code === 'MOT_DE_PASSE_INCORRECT') {
        definirErreur(t('feedback.vault_password_invalide'));
        definirEchecs((n) => n + 1);
      } else {
        // Fichier endommagé, illisible, d'une version plus récente… : le
        // message du cœur dit quoi faire (et surtout ne pas réinitialiser).
        definirErreur(texteErreur(raison));
      }
    } finally {
      definirOccupe(false);
    }
  };
  const suivreMajuscules = (e: KeyboardEvent<HTMLInputElement>) => definirMajuscules(e.getModifierState('CapsLock'));

  return (
    <Primitive.Root open>
      <Primitive.Portal>
        <Primitive.Overlay className="fixed inset-0 z-50 bg-black/45 dark:bg-black/60" />
        <Primitive.Content
          data-slot="deverrouillage"
          // Rien ne ferme ce dialogue hormis le bon mot de passe ou la réinitialisation.
          onEscapeKeyDown={(e) => e.preventDefault()}
          onInteractOutside={(e) => e.preventDefault()}
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            champ.current?.focus();
          }}
          className="fixed top-1/2 left-1/2 z-50 w-[calc(100%-2rem)] max-w-[400px] -translate-x-1/2 -translate-y-1/2 overflow-hidden rounded-xl border border-border bg-popover text-popover-foreground shadow-modale outline-none"
        >
          <form onSubmit={(e) => void soumettre(e)}>
            <div className="flex items-center gap-[12px] px-[24px] pt-[24px]">
              <AvatarMarque taille={32} />
              <Primitive.Title className="m-0 text-section font-semibold">{t('etats.lock.titre')}</Primitive.Title>
            </div>
            <div className="px-[24px] pt-[8px] pb-[20px]">
              <Primitive.Description className="m-0 max-w-[52ch] text-note leading-[19px] text-foreground/85">
                {t('etats.lock.description')}
              </Primitive.Description>
              <label htmlFor="mot-de-passe-coffre" className="mt-[16px] mb-[6px] block font-medium">
                {t('etats.lock.champ')}
              </label>
              <div className="flex h-[36px] items-center rounded-[5px] border border-input bg-champ focus-within:border-ring focus-within:ring-[3px] focus-within:ring-ring/25">
                <input
                  ref={champ}
                  id="mot-de-passe-coffre"
                  type={visible ? 'text' : 'password'}
                  required
                  autoComplete="current-password"
                  value={motDePasse}
                  onChange={(e) => definirMotDePasse(e.target.value)}
                  onKeyDown={suivreMajuscules}
                  onKeyUp={suivreMajuscules}
                  className="h-full min-w-0 flex-1 bg-transparent px-[0.625rem] outline-none"
                />
                <button
                  type="button"
                  aria-label={t(visible ? 'etats.lock.masquer' : 'etats.lock.afficher')}
                  title={t(visible ? 'etats.lock.masquer' : 'etats.lock.afficher')}
                  aria-pressed={visible}
                  onClick={() => definirVisible((v) => !v)}
                  className="mr-[4px] inline-flex size-[28px] items-center justify-center text-muted-foreground hover:text-foreground"
                >
                  {visible ? (
                    <EyeOff className="size-[16px]" strokeWidth={1.75} aria-hidden />
                  ) : (
                    <Eye className="size-[16px]" strokeWidth={1.75} aria-hidden />
                  )}
                </button>
              </div>
              <div aria-live="polite" className="mt-[6px] text-note">
                {/* La ligne garde sa hauteur : l'avertissement n'a pas à déplacer le reste. */}
                <p
                  data-ligne="majuscules"
                  aria-hidden={!majuscules}
                  className={`m-0 h-[18px] text-vigilance ${majuscules ? '' : 'invisible'}`}
                >
                  {t('etats.lock.majuscules')}
                </p>
                {erreur && (
                  <p data-ligne="erreur" className="m-0 text-destructive">
                    {erreur}
                  </p>
                )}
                {echecs >= 2 && (
                  <p data-ligne="sans-recours" className="m-0 mt-[6px] max-w-[52ch] text-muted-foreground">
                    {t('etats.lock.sans_recours')}
                  </p>
                )}
              </div>
            </div>
            <div className="flex items-center justify-between gap-[0.5rem] border-t border-filet bg-entete px-[24px] py-[12px]">
              <ReinitialisationVault libelle={t('actions.mot_de_passe_oublie')} />
              <button type="submit" disabled={occupe || motDePasse === ''} className={classesBouton('principal')}>
                {t(occupe ? 'actions.deverrouillage_en_cours' : 'actions.deverrouiller')}
              </button>
            </div>
          </form>
        </Primitive.Content>
      </Primitive.Portal>
    </Primitive.Root>
  );
}
