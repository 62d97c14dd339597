// Le panneau de départ de l'accueil : les trois sortes d'étude neuve, et les
// paramètres. Survoler ou atteindre une entrée précharge le code de son écran.
import { useRouter } from '@tanstack/react-router';
import { Settings } from 'lucide-react';
import type { ReactNode } from 'react';
import { useFenetres } from '../../services/fenetres';
import { useNouvelleEtude } from '../../etudes/fichiers';
import { clesLibellesModules, IconeModule, modulesEtude, routesModules } from '../../etudes/modules';
import { useTraduction } from '../../texte/catalogue';
import type { ModuleEtude } from '../../pont/projections';

export type EntreeDemarrer = {
  icone: ReactNode;
  libelle: string;
  detail?: string;
  onClick: () => void;
  onIntention?: () => void;
};

const detailsModules: Record<ModuleEtude, string> = {
  minireseau: 'demarrer.minireseau_detail',
  'pv-autonome': 'demarrer.pv_particulier_detail',
  'pv-champ': 'demarrer.pv_bureau_etudes_detail',
};

function Entree({ icone, libelle, detail, onClick, onIntention }: EntreeDemarrer) {
  return (
    <button
      type="button"
      onClick={onClick}
      onMouseEnter={onIntention}
      onFocus={onIntention}
      className="flex w-full items-start gap-[0.625rem] rounded-[6px] px-[0.625rem] py-[0.5rem] text-left hover:bg-primary-doux focus-visible:bg-primary-doux focus-visible:outline-none"
    >
      <span className="mt-[0.125rem] text-primary">{icone}</span>
      <span className="min-w-0">
        <span className="block text-corps font-medium text-foreground">{libelle}</span>
        {detail && <span className="block text-note text-muted-foreground">{detail}</span>}
      </span>
    </button>
  );
}

export function PanneauDemarrer() {
  const t = useTraduction('accueil');
  const tc = useTraduction();
  const router = useRouter();
  const nouvelleEtude = useNouvelleEtude();
  const { ouvrir } = useFenetres();
  return (
    <aside
      data-demarrer=""
      className="flex w-[280px] shrink-0 flex-col gap-[0.5rem] border-r border-filet bg-entete px-[0.75rem] py-[1.25rem]"
    >
      <h2 className="m-0 px-[0.625rem] text-section font-semibold text-titre">{t('demarrer.nouvelle_etude')}</h2>
      <div className="flex flex-col gap-[0.125rem]">
        {modulesEtude.map((m) => (
          <Entree
            key={m}
            icone={<IconeModule module={m} taille="1.125rem" />}
            libelle={tc(clesLibellesModules[m])}
            detail={t(detailsModules[m])}
            onClick={() => nouvelleEtude(m)}
            // Un préchargement manqué se rattrape à l'affichage de l'écran.
            onIntention={() => void router.preloadRoute({ to: routesModules[m] }).catch(() => {})}
          />
        ))}
      </div>
      <div className="mt-auto border-t border-filet pt-[0.5rem]">
        <Entree
          icone={<Settings aria-hidden strokeWidth={1.75} className="size-[1.125rem]" />}
          libelle={t('demarrer.parametres')}
          onClick={() => ouvrir('parametres')}
        />
      </div>
    </aside>
  );
}
