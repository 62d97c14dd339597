// Ligne « Sous-préfecture » de l'étape du site : le choix en cours, le bouton
// qui ouvre le sélecteur et la case du calage.
import { useId, useRef, useState } from 'react';
import { Bouton } from '../kit/Bouton';
import { BulleAide } from '../kit/BulleAide';
import { useTraduction } from '../texte/catalogue';
import { LigneChamp } from './formulaire';
import { SelecteurSousPrefecture } from './SelecteurSousPrefecture';
import type { SousPrefecture } from '../pont/commandes';

export function ChoixSousPrefecture({
  choisie,
  cale,
  onChoisir,
  onCaler,
}: {
  choisie?: SousPrefecture | null;
  cale: boolean;
  onChoisir: (sp: SousPrefecture) => void;
  onCaler: (cale: boolean) => void;
}) {
  const t = useTraduction('etudes');
  const [ouvert, definirOuvert] = useState(false);
  const bouton = useRef<HTMLButtonElement>(null);
  const idCase = useId();
  return (
    <LigneChamp libelle={t('sous_prefecture.libelle')}>
      {(id) => (
        <div className="flex min-w-0 flex-col gap-[0.375rem] py-[0.25rem]">
          <output id={id} className="text-corps">
            {choisie ? (
              <span className="font-medium">{choisie.libelle}</span>
            ) : (
              <span className="text-muted-foreground">{t('sous_prefecture.aucune_choisie')}</span>
            )}
          </output>
          {choisie && (
            <span className="text-note text-muted-foreground">
              {t('sous_prefecture.lieu', { prefecture: choisie.prefecture, region: choisie.region })}
            </span>
          )}
          <div className="flex flex-wrap items-center gap-[0.75rem]">
            <Bouton ref={bouton} variante="principal" onClick={() => definirOuvert(true)}>
              {t('sous_prefecture.bouton_choisir')}
            </Bouton>
            {choisie && (
              <span className="inline-flex items-center gap-[0.375rem] text-note">
                <input
                  id={idCase}
                  type="checkbox"
                  checked={cale}
                  onChange={(e) => onCaler(e.target.checked)}
                  className="size-[14px] accent-primary"
                />
                <label htmlFor={idCase}>{t('sous_prefecture.caler')}</label>
                <BulleAide texte={t('sous_prefecture.caler_detail')} enLigne />
              </span>
            )}
          </div>
          <SelecteurSousPrefecture
            ouvert={ouvert}
            choisie={choisie}
            onChoisir={onChoisir}
            onFermer={() => definirOuvert(false)}
            retourFocus={bouton}
          />
        </div>
      )}
    </LigneChamp>
  );
}
