# Reference answers of the eight tasks of the distribution calculator.
# Run once with R (4.2.2): Rscript make_distr_oracle.R > distr_oracle.txt
# Lines: task, the three inputs, the answer (lower tail for the normal, upper tails otherwise;
# the inverse tasks give the quantile of that tail probability).
out <- function(task, e1, e2, e3, v) cat(task, e1, e2, e3, formatC(v, digits = 17, format = "g"), "\n")
out(0, 1.96, 0, 0, pnorm(1.96))
out(0, -3.5, 0, 0, pnorm(-3.5))
out(1, 0.05, 0, 0, qnorm(0.05))
out(1, 0.975, 0, 0, qnorm(0.975))
out(2, 2, 10, 0, pt(2, 10, lower.tail = FALSE))
out(2, -1.5, 3, 0, pt(-1.5, 3, lower.tail = FALSE))
out(3, 0.05, 10, 0, qt(0.05, 10, lower.tail = FALSE))
out(3, 0.025, 25, 0, qt(0.025, 25, lower.tail = FALSE))
out(4, 3.84, 1, 0, pchisq(3.84, 1, lower.tail = FALSE))
out(4, 12.5, 7, 0, pchisq(12.5, 7, lower.tail = FALSE))
out(5, 0.05, 5, 0, qchisq(0.05, 5, lower.tail = FALSE))
out(5, 0.99, 30, 0, qchisq(0.99, 30, lower.tail = FALSE))
out(6, 3, 4, 10, pf(3, 4, 10, lower.tail = FALSE))
out(6, 0.5, 12, 7, pf(0.5, 12, 7, lower.tail = FALSE))
out(7, 0.05, 4, 10, qf(0.05, 4, 10, lower.tail = FALSE))
out(7, 0.9, 3, 20, qf(0.9, 3, 20, lower.tail = FALSE))
