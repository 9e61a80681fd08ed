# The AIAG study of aiag_msa4_grr.csv with a real operator x part interaction added (operator A
# +0.3, B 0, C -0.3 on the even parts, the opposite on the odd ones) and the reading of operator
# B, trial 2, part 7 left out (89 readings, every operator x part cell still read): R's
# anova(lm(value ~ part * operator)) (sequential sums, part first) estimates the interaction by
# least squares. The variance components follow from that table with MSe' = the interaction's
# mean square, h = 3 trials, a = 10 parts, b = 3 operators:
#   repeatability  sigma_e^2 = MS residual
#   interaction    (MSe' - sigma_e^2) / h
#   operator       (MS operator - MSe') / (a h)
#   part           (MS part - MSe') / (b h)
# Run: Rscript aiag_interaction_one_missing.R > aiag_interaction_one_missing.txt   (R 4.2.2)
d <- read.csv("aiag_msa4_grr.csv")
so <- ifelse(d$operator == "A", 1, ifelse(d$operator == "C", -1, 0))
sp <- ifelse(d$part %% 2 == 0, 1, -1)
d$value <- d$value + 0.3 * so * sp
d <- d[!(d$operator == "B" & d$trial == 2 & d$part == 7), ]
d$part <- factor(d$part)
d$operator <- factor(d$operator)
t <- anova(lm(value ~ part * operator, data = d))
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
emit <- function(key, x) cat(key, g(x), "\n")
h <- 3; a <- nlevels(d$part); b <- nlevels(d$operator)
ms <- t[["Mean Sq"]]
emit("n", nrow(d))
emit("df", t$Df)
emit("ss", t[["Sum Sq"]])
emit("ms", ms)
emit("F", t[["F value"]][1:3])
emit("p", t[["Pr(>F)"]][2:3])
mse <- ms[3]
se2 <- ms[4]
int2 <- (mse - se2) / h
op2 <- (ms[2] - mse) / (a * h)
part2 <- (ms[1] - mse) / (b * h)
o2 <- op2 + int2
ms2 <- se2 + o2
tot2 <- ms2 + part2
emit("sigma_e", sqrt(se2))
emit("sigma_interaction", sqrt(int2))
emit("sigma_operator", sqrt(op2))
emit("sigma_o", sqrt(o2))
emit("sigma_ms", sqrt(ms2))
emit("sigma_p", sqrt(part2))
emit("sigma_tot", sqrt(tot2))
emit("study_percents", 100 * c(sqrt(ms2), sqrt(se2), sqrt(o2), sqrt(part2)) / sqrt(tot2))
